#pragma once
// The Windows side's text helpers: the API's wide text to and from UTF-8, and error texts.
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "text/utf16.hpp"

namespace veltor::platform::windows_detail {

inline std::wstring widen(std::string_view utf8) {
  const std::u16string wide = text::utf8_to_utf16(utf8);
  return {wide.begin(), wide.end()};
}

inline std::string narrow(std::wstring_view wide) {
  return text::utf16_to_utf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

// A path as UTF-8, whatever code page the process runs under.
inline std::string path_text(const std::filesystem::path& path) { return narrow(path.native()); }

// The system's description of `error` (GetLastError's code), without the final line break.
std::string error_text(DWORD error);

}  // namespace veltor::platform::windows_detail
