#pragma once
#include <filesystem>

#include "framework/result.hpp"

namespace veltor::platform {

// The running executable's canonical path as it was when the program started, and the folder
// that holds it (the resource directory). Fails only when the system could not tell.
Result<std::filesystem::path> executable_path();
Result<std::filesystem::path> executable_dir();

}  // namespace veltor::platform
