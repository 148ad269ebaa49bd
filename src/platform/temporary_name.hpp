#pragma once
// The name form of the temporary files that replace a file atomically: a dot, the file's
// name, a dot and six letters or digits, in the file's folder.
#include <filesystem>
#include <string>
#include <string_view>

namespace veltor::platform {

inline constexpr std::size_t kTemporaryTailLength = 6;

// What comes before the six letters or digits.
std::string temporary_prefix(const std::filesystem::path& file);
bool is_temporary_name(std::string_view name, std::string_view prefix);

}  // namespace veltor::platform
