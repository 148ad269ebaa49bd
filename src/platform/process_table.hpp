#pragma once
// The system's process table and the forced kill by process id.
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace veltor::platform {

struct ProcessEntry {
  pid_t pid = 0;
  std::string image_name;  // the executable's file name without its folder
};

// A fresh snapshot of every running process (one that has ended but not yet been collected by
// its parent is left out). The order is unspecified; callers must not rely on it
// (Linux: the order in which /proc lists them).
std::vector<ProcessEntry> process_snapshot();

// The image name of one process; empty when it is gone. Linux: the file name of its
// executable, or its short command name where the executable cannot be read (another user's
// process, a kernel thread).
std::string process_image_name(pid_t pid);

// Ends the process `pid` at once, without letting it clean up, if it still runs under
// `image_name`; a process id that has been reused by another program is never hit. Returns
// once the process has ended, or has been given up on (a process that is gone or that we may
// not signal: false).
bool kill_process(pid_t pid, std::string_view image_name);

}  // namespace veltor::platform
