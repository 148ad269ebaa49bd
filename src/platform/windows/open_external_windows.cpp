#include <windows.h>
#include <shellapi.h>

#include "platform/open_external.hpp"
#include "platform/windows/wide.hpp"

namespace veltor::platform {

// The shell opens the address with the user's default program for its scheme.
Result<void> open_external(const std::string& address) {
  const std::wstring wide = windows_detail::widen(address);
  const auto rc = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Values up to 32 are errors.
  if (rc <= 32) return fail("failed to open " + address);
  return {};
}

}  // namespace veltor::platform
