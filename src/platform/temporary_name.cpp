/*
 * Builds and recognises the names of atomic-replacement temporaries: for "a.txt" the prefix is
 * ".a.txt.", and ".a.txt.x9Q2bz" matches because its tail is exactly six ASCII letters or digits.
 */
#include "platform/temporary_name.hpp"

namespace veltor::platform {

std::string temporary_prefix(const std::filesystem::path& file) {
  const auto name = file.filename().u8string();
  return "." + std::string(name.begin(), name.end()) + ".";
}

bool is_temporary_name(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kTemporaryTailLength || !name.starts_with(prefix)) {
    return false;
  }
  for (char c : name.substr(prefix.size())) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

}  // namespace veltor::platform
