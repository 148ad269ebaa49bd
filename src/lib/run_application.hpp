#pragma once

namespace veltor {

// Assembles the application and runs it; ends the process, never returns.
[[noreturn]] void run_application();

}  // namespace veltor
