#pragma once
#include <filesystem>

#include "base/result.hpp"

namespace veltor::platform {

// The running executable's canonical path as it was when the program started, and the folder
// that holds it (the resource directory). Fails only when the system could not tell.
Result<std::filesystem::path> executable_path();
Result<std::filesystem::path> executable_dir();

// The system's answer, asked once (Linux: /proc/self/exe; Windows: the module's file, as the
// system canonicalised it, in the extended-length form "\\?\" and the drive-letter path).
Result<std::filesystem::path> read_executable_path();

}  // namespace veltor::platform
