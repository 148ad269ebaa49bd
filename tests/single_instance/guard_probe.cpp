// A small program that runs the single-instance guard the way the application does and tells
// on standard output what it became:
//   "first" (then one "message <json>" line per forwarded start, answered after printing),
//   "second" (exit 0), or "error <text>" (exit 3).
// Usage: guard_probe <identifier> <mode> [arguments forwarded as they are...]
//   mode "serve": the first copy serves until killed;
//   mode "spawn-sleep": the first copy also starts /bin/sleep with fork and exec, prints
//   "child <pid>", and serves.
// Environment: XDG_RUNTIME_DIR as usual; GUARD_PROBE_FALLBACK_BASE replaces /tmp;
// GUARD_PROBE_CONNECT_MS shortens the second copy's connect window.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "platform/process_info.hpp"
#include "platform/linux/single_instance.hpp"
#include "plugins/single_instance/second_instance_message.hpp"

using namespace veltor;
using platform::InstanceConnection;

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

[[noreturn]] void serve(platform::InstanceListener& listener) {
  std::vector<InstanceConnection> clients;
  while (true) {
    std::vector<pollfd> fds{{listener.fd(), POLLIN, 0}};
    for (const auto& c : clients) fds.push_back({c.fd(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    for (std::size_t i = clients.size(); i-- > 0;) {
      if (fds[i + 1].revents == 0) continue;
      const auto status = clients[i].read_available();
      if (status == InstanceConnection::Status::Pending) continue;
      if (status == InstanceConnection::Status::Complete) {
        const auto message = decode_second_instance_message(clients[i].message());
        say("message " + Json{{"cwd", message.cwd}, {"args", message.args}}.dump());
        clients[i].answer();
      }
      clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (fds[0].revents != 0) {
      for (auto& c : listener.accept_pending()) clients.push_back(std::move(c));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    say("error usage: guard_probe <identifier> <mode> [args...]");
    return 2;
  }
  const std::string identifier = argv[1];
  const std::string mode = argv[2];

  auto where = platform::GuardLocation::from_environment();
  if (const char* base = std::getenv("GUARD_PROBE_FALLBACK_BASE")) where.fallback_base = base;
  platform::GuardTimeouts timeouts;
  if (const char* ms = std::getenv("GUARD_PROBE_CONNECT_MS")) {
    timeouts.connect_window = std::chrono::milliseconds(std::atoi(ms));
  }

  const std::string message = encode_second_instance_message(
      platform::working_directory(), platform::process_arguments());
  auto claim = platform::claim_single_instance(identifier, message, where, timeouts);
  if (!claim) {
    say("error " + claim.error().message);
    return 3;
  }
  if (std::holds_alternative<platform::Forwarded>(*claim)) {
    say("second");
    return 0;
  }
  auto& listener = std::get<platform::InstanceListener>(*claim);
  say("first");
  if (mode == "spawn-sleep") {
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl("/bin/sleep", "sleep", "120", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    say("child " + std::to_string(child));
  }
  serve(listener);
}
