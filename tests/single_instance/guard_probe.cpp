// A small program that runs the single-instance guard the way the application does and tells
// on standard output what it became:
//   "first" (then one "message <json>" line per forwarded start, answered after printing),
//   "second" (exit 0), or "error <text>" (exit 3).
// Usage: guard_probe <identifier> <mode> [arguments forwarded as they are...]
//   mode "serve": the first copy serves until killed;
//   mode "spawn-sleep": the first copy also starts /bin/sleep with fork and exec while it
//   serves, and prints "child <pid>".
// Environment: XDG_RUNTIME_DIR as usual; GUARD_PROBE_FALLBACK_BASE replaces /tmp;
// GUARD_PROBE_CONNECT_MS shortens the second copy's connect window.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/json.hpp"
#include "platform/linux/instance_server.hpp"
#include "platform/linux/single_instance.hpp"
#include "platform/process_info.hpp"
#include "plugins/single_instance/second_instance_message.hpp"

using namespace veltor;
using platform::InstanceConnection;

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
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
  // Said before serving, so that it comes before any "message" line.
  say("first");
  auto server = platform::InstanceServer::start(
      std::get<platform::InstanceListener>(std::move(*claim)), [](InstanceConnection connection) {
        const auto message = decode_second_instance_message(connection.message());
        say("message " + Json{{"cwd", message.cwd}, {"args", message.args}}.dump());
        connection.answer();
      });
  if (!server) {
    say("error " + server.error().message);
    return 3;
  }
  if (mode == "spawn-sleep") {
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl("/bin/sleep", "sleep", "120", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    say("child " + std::to_string(child));
  }
  while (true) ::pause();  // the server's thread does the work until the probe is killed
}
