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

// Fails with install_update's own error where it could not even begin: `executable` cannot be
// looked at, or its folder takes no new file. Leaves nothing behind.
Result<void> check_installable(const std::filesystem::path& executable);

// Removes the temporary files of installs that were killed before their rename. Only while no
// install is under way.
void remove_abandoned_installs(const std::filesystem::path& executable);

}  // namespace veltor
