#pragma once
// The system's process table and the forced kill by process id.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_handle.hpp"

namespace veltor::platform {

// A process id of the system (pid_t on Linux, DWORD on Windows).
using ProcessId = std::int64_t;

struct ProcessEntry {
  ProcessId pid = 0;
  std::string image_name;  // the executable's file name without its folder
};

// A fresh snapshot of every running process (one that has ended but not yet been collected by
// its parent is left out). The order is unspecified; callers must not rely on it
// (Linux: the order in which /proc lists them; Windows: a Toolhelp32 snapshot's order).
std::vector<ProcessEntry> process_snapshot();

// The image name of one process; empty when it is gone. Linux: the file name of its
// executable, or its short command name where the executable cannot be read (another user's
// process, a kernel thread).
std::string process_image_name(ProcessId pid);

enum class KillResult {
  Ended,         // the process has ended
  Gone,          // it had ended already, or its id now belongs to another program
  Refused,       // we may not signal it (a process of root or of another user)
  StillRunning,  // signalled, but it did not end within the wait (held inside the kernel)
};

// Ends the process `pid` at once, without letting it clean up, if it still runs under
// `image_name`; a process id that has been reused by another program is never hit. Returns
// once the process has ended, or has been given up on.
// Windows: opened with terminate rights, its image name checked again, terminated and waited
// for.
KillResult kill_process(ProcessId pid, std::string_view image_name);

// The same for the process that `pinned` refers to (a child of ours, pinned when it was
// started: a pidfd, a process handle), which no reuse of its id can ever stand in for.
KillResult kill_pinned(const SystemHandle& pinned);

}  // namespace veltor::platform
