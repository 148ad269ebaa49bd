#pragma once
// Starting an outside program hidden, unowned and never waited for.
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "framework/result.hpp"
#include "platform/unique_fd.hpp"

namespace veltor::platform {

enum class StdinMode { Inherit, Pipe };

// A started child: the pipe's writing end (Pipe mode), and a pidfd that pins the process for
// a caller that stops exactly what it started (the checker); invalid where the kernel has no
// pidfds. Other launchers let both go at once: a method is found again by its image name.
struct Child {
  pid_t pid = -1;
  UniqueFd stdin_pipe;
  UniqueFd pidfd;
};

// Starts `program` (a path, or a bare name found on PATH) with `args` exactly as given, output
// on /dev/null, in its own session. On failure the error carries `failure_message` unchanged.
Result<Child> spawn_hidden(const std::filesystem::path& program,
                           const std::vector<std::string>& args, StdinMode stdin_mode,
                           std::string_view failure_message);

}  // namespace veltor::platform
