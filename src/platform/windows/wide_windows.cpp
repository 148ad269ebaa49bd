/*
 * Turns a system error code into its UTF-8 message text, or a generic numbered text when the
 * system has none.
 */
#include "platform/windows/wide.hpp"

namespace veltor::platform::windows_detail {

std::string error_text(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
  // The buffer was allocated by FormatMessageW, so it is freed with LocalFree once copied.
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  // For example, code 12345 with no system text gives "system error 12345".
  if (text.empty()) return "system error " + std::to_string(error);
  return narrow(text);
}

}  // namespace veltor::platform::windows_detail
