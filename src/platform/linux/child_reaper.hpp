#pragma once
// Collects the exit status of the children that spawn_hidden started, so none stays a zombie,
// without waiting for any other child of the process (the web engine has children of its own
// and must not lose their status).
#include <sys/types.h>

namespace veltor::platform::linux_detail {

// Hands a child that this process started to the reaper thread; it is reaped once it ends.
void reap_when_ended(pid_t child);

}  // namespace veltor::platform::linux_detail
