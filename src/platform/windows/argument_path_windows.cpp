#include "platform/argument_path.hpp"
#include "platform/windows/wide.hpp"

namespace veltor::platform {

std::string argument_path_text(const std::filesystem::path& resolved) {
  std::string text = windows_detail::path_text(resolved);
  // Every resolved path begins with the four ASCII characters "\\?\": the cut never splits a
  // character, and it is made whatever the four are.
  text.erase(0, std::min<std::size_t>(4, text.size()));
  return text;
}

}  // namespace veltor::platform
