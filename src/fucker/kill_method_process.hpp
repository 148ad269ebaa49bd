#pragma once

#include "platform/spawn.hpp"

namespace veltor {

// Stops at most one method process ("winws.exe" or "sing-box.exe"): the first of the process
// table that we may signal (whoever started it); it has ended when this returns. Never fails.
void kill_method_process();

// Stops the method process `child` that the caller started, and no other; it has ended when
// this returns. Never fails.
void stop_started_method(const platform::Child& child);

}  // namespace veltor
