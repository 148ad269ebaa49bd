#pragma once
// What the running copy does when the program is started again.
#include <string>
#include <vector>

#include "framework/app.hpp"

namespace veltor {

// Brings window `main` forward when it is visible and not minimised; a window hidden to the
// tray or minimised stays as it is. The second copy's arguments and directory are not used.
void on_second_instance(framework::AppHandle app, std::vector<std::string> args,
                        std::string cwd);

}  // namespace veltor
