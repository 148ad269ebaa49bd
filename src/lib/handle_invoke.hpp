#pragma once
#include "framework/invoke.hpp"

namespace veltor {

// The application's own commands: zapret_method, start_checker, disable_method,
// restart_discord, fuck_discord. True when `invoke` names one of them exactly; the call is then
// answered once, from the main thread. Synchronous commands run here, on the main thread;
// the others on the application's worker pool.
bool handle_invoke(framework::Invoke& invoke);

}  // namespace veltor
