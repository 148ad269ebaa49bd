/*
 * Linux side of restarting in place. can_run checks execute permission, and current_arguments
 * reads the original argv from /proc/self/cmdline. replace_process execs the program after
 * flushing stdio and marking every descriptor above standard error close-on-exec.
 */
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "plugins/process/replace_process.hpp"

namespace veltor {

bool can_run(const std::filesystem::path& program) { return ::access(program.c_str(), X_OK) == 0; }

Result<std::vector<std::string>> current_arguments() {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  if (!cmdline) return fail("cannot read this program's arguments");
  std::vector<std::string> arguments;
  std::string argument;
  while (std::getline(cmdline, argument, '\0')) arguments.push_back(argument);
  if (arguments.empty()) return fail("cannot read this program's arguments");
  return arguments;
}

Error replace_process(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Flushes all C output streams so that buffered output is not lost when the image is replaced.
  std::fflush(nullptr);
  // Whatever a library left open without close-on-exec (the display connection, the web
  // engine's sockets, a lock file) must not outlive this image.
  ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  ::execv(program.c_str(), argv.data());
  return fail("failed to restart: " + std::string(std::strerror(errno)));
}

}  // namespace veltor
