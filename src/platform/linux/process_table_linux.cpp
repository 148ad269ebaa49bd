#include <dirent.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <memory>

#include "platform/process_table.hpp"
#include "platform/system_handle.hpp"

namespace veltor::platform {
namespace {

// How long a kill waits for the end: SIGKILL always takes effect, but a process held inside
// the kernel (a hung network file system) must not hold the event loop for ever.
constexpr int kill_wait_ms = 10'000;

bool parse_pid(const char* name, pid_t& pid) {
  if (*name == '\0') return false;
  long value = 0;
  for (const char* c = name; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + (*c - '0');
    if (value > 0x7fffffff) return false;
  }
  pid = static_cast<pid_t>(value);
  return true;
}

std::string executable_name(pid_t pid) {
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buffer[4096];
  ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) == sizeof buffer) return {};
  std::string target(buffer, static_cast<size_t>(n));
  // A running program whose file was replaced or removed keeps its name.
  constexpr std::string_view deleted = " (deleted)";
  if (target.ends_with(deleted)) target.resize(target.size() - deleted.size());
  auto slash = target.rfind('/');
  return slash == std::string::npos ? target : target.substr(slash + 1);
}

std::string command_name(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// A process that has ended but whose parent has not collected it yet still has an entry; it
// runs no more and must not count as running under its name.
bool has_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return true;
  char state = text[close + 2];
  return state == 'Z' || state == 'X';
}

}  // namespace

std::string process_image_name(ProcessId id) {
  const auto pid = static_cast<pid_t>(id);
  std::string name = executable_name(pid);
  return name.empty() ? command_name(pid) : name;
}

std::vector<ProcessEntry> process_snapshot() {
  std::vector<ProcessEntry> table;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return table;
  while (dirent* entry = ::readdir(proc.get())) {
    pid_t pid;
    if (!parse_pid(entry->d_name, pid) || has_ended(pid)) continue;
    std::string name = process_image_name(pid);
    if (name.empty()) continue;  // ended while we looked
    table.push_back({pid, std::move(name)});
  }
  return table;
}

KillResult kill_process(ProcessId id, std::string_view image_name) {
  const auto pid = static_cast<pid_t>(id);
  // The pidfd pins the process: if the id is reused after this point, the signal below goes
  // to the process we opened (and fails once it is gone), never to the newcomer.
  SystemHandle pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd.valid()) return KillResult::Gone;
  if (has_ended(pid) || process_image_name(pid) != image_name) return KillResult::Gone;
  return kill_pinned(pidfd);
}

KillResult kill_pinned(const SystemHandle& pinned) {
  const int pidfd = static_cast<int>(pinned.get());
  if (::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) != 0) {
    return errno == EPERM ? KillResult::Refused : KillResult::Gone;
  }
  pollfd ended{pidfd, POLLIN, 0};
  while (true) {
    int rc = ::poll(&ended, 1, kill_wait_ms);
    if (rc < 0 && errno == EINTR) continue;
    return rc > 0 ? KillResult::Ended : KillResult::StillRunning;
  }
}

}  // namespace veltor::platform
