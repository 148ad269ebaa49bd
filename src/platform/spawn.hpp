#pragma once
// Starting an outside program hidden, unowned and never waited for.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/process_table.hpp"
#include "platform/system_handle.hpp"

namespace veltor::platform {

enum class StdinMode { Inherit, Pipe };

// A started child: the pipe's writing end (Pipe mode), and a handle that pins the process for
// a caller that stops exactly what it started (the checker): a pidfd on Linux (invalid where
// the kernel has none), the process handle on Windows. Other launchers let both go at once: a
// method is found again by its image name.
struct Child {
  ProcessId pid = -1;
  SystemHandle stdin_pipe;
  SystemHandle pinned;
};

// Starts `program` (a path, or a bare name found by the system's program search) with `args`
// exactly as given and its output on the null device; never waited for. Linux: in its own
// session. Windows: with no console window, and only the handles chosen here inherited. On
// failure the error carries `failure_message` unchanged.
Result<Child> spawn_hidden(const std::filesystem::path& program,
                           const std::vector<std::string>& args, StdinMode stdin_mode,
                           std::string_view failure_message);

}  // namespace veltor::platform
