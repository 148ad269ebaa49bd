#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

#include "platform/linux/child_reaper.hpp"
#include "platform/spawn.hpp"

extern char** environ;

namespace veltor::platform {
namespace {

// Owns the spawn attributes and file actions for one start.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Result<Child> spawn_hidden(const std::filesystem::path& program,
                           const std::vector<std::string>& args, StdinMode stdin_mode,
                           std::string_view failure_message) {
  SystemHandle read_end, write_end;
  if (stdin_mode == StdinMode::Pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::string(failure_message));
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }

  SpawnSetup setup;
  // Standard input first: the pipe may have taken a low descriptor number itself.
  if (read_end.valid()) {
    posix_spawn_file_actions_adddup2(&setup.actions, static_cast<int>(read_end.get()), 0);
  }
  posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
  // Ours are close-on-exec already; this also covers descriptors opened by libraries without it.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  // Ignored signals survive exec (the program ignores SIGPIPE), and so does the signal mask:
  // the child starts with default handling and nothing blocked, in a session of its own.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setflags(&setup.attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string program_text = program.string();
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(program_text.data());
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // A bare name is looked up on PATH; a path is used as it is.
  bool bare_name = program_text.find('/') == std::string::npos;
  int rc = bare_name ? ::posix_spawnp(&pid, program_text.c_str(), &setup.actions, &setup.attr,
                                      argv.data(), environ)
                     : ::posix_spawn(&pid, program_text.c_str(), &setup.actions, &setup.attr,
                                     argv.data(), environ);
  if (rc != 0) return fail(std::string(failure_message));

  // Opened before the reaper may collect the child, so the id cannot have been reused yet.
  SystemHandle pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  linux_detail::reap_when_ended(pid);
  return Child{pid, std::move(write_end), std::move(pidfd)};
}

}  // namespace veltor::platform
