#pragma once
// Replacing a small file whole, so that a crash, a kill or a full disk leaves either the old
// contents or the new ones, never a mixture.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace veltor::platform {

// Writes `text` to a temporary file beside `file` (its name a dot, the file's name and a
// random tail), flushes it, gives it `mode` (Unix permission bits; Windows keeps none: the file
// takes its folder's access rules), renames it over `file` and flushes the folder.
// The folder must exist. On failure the temporary file is removed and `file` is untouched.
Result<void> replace_file_atomically(const std::filesystem::path& file, std::string_view text,
                                     unsigned mode);

// Fails as replace_file_atomically would where `file`'s folder takes no new file: creates an
// empty temporary file of the same name form there and removes it again.
Result<void> check_replaceable(const std::filesystem::path& file);

// Removes what replacements of `file` left behind when they were killed between creating their
// temporary file and renaming it: regular files of the temporary files' name form (a dot, the
// file's name, a dot and six letters or digits) in `file`'s folder, nothing else. Only call it
// while no replacement of `file` is under way.
void remove_abandoned_temporaries(const std::filesystem::path& file);

}  // namespace veltor::platform
