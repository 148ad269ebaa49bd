#pragma once
// Puts a verified update package in place of the program.
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.hpp"

namespace veltor {

// Replaces `executable` by `package` in one step: a temporary file in the same folder with the
// executable's mode, flushed, renamed over it, the folder flushed. On any failure the old
// executable is left as it was. The running program keeps its image; a restart runs the new one.
Result<void> install_update(const std::filesystem::path& executable,
                            std::span<const std::uint8_t> package);

}  // namespace veltor
