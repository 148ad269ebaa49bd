#pragma once
// The store file on disk: its text form, reading it, and replacing it atomically.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "platform/file_read.hpp"

namespace veltor::store_file {

// The members of a store file's text: one JSON object, with only spaces, tabs and line
// breaks around it. Anything else (empty, not JSON, not an object, trailing text, a byte
// order mark, invalid UTF-8, nesting deeper than kJsonMaxDepth) gives nothing.
std::optional<Json::object_t> parse(std::string_view text);

// One compact JSON object in UTF-8: no spaces, no final line break; in strings only the
// quote, the backslash and the control characters are escaped. Bytes that are not valid
// UTF-8 are written as U+FFFD rather than failing the save.
std::string text(const Json::object_t& members);

// What reading a store file found.
using Contents = platform::FileContents;

Contents read(const std::filesystem::path& file);

// Replaces `file` with `text` so that a crash, a kill or a full disk leaves either the old or
// the new file: a temporary file in the same folder, flushed, renamed over `file`, then the
// folder flushed. Creates the folder with its parents.
Result<void> replace(const std::filesystem::path& file, std::string_view text);

}  // namespace veltor::store_file
