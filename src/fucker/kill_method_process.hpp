#pragma once

namespace veltor {

// Stops at most one method process ("winws.exe" or "sing-box.exe"): the first of the process
// table that we may signal (whoever started it); it has ended when this returns. Never fails.
void kill_method_process();

}  // namespace veltor
