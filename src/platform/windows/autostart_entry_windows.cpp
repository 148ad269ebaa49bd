/*
 * Turns the program's start at sign-in on and off through the current user's Run key, one value
 * named after the product that holds the quoted executable path. Enabling also writes an enabled
 * flag under the startup-approved key, and disabling leaves that flag as it is. The check looks
 * only at the Run value and ignores the path it is given.
 */
#include <windows.h>

#include "platform/autostart_entry.hpp"
#include "platform/windows/wide.hpp"

namespace veltor::platform {

namespace {

using windows_detail::error_text;
using windows_detail::widen;

constexpr wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kApprovedKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// Enabled: 0x02, then eleven bytes of zero.
constexpr BYTE kApprovedEnabled[12] = {0x02};

// Closes the key that was opened through out() when it goes out of scope, so every early return
// releases an opened key. It cannot be copied, so no key is closed twice.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() {
    if (key_) ::RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Opens, or makes, a key under HKEY_CURRENT_USER for writing.
LSTATUS open_for_writing(const wchar_t* path, RegistryKey& key) {
  // RegCreateKeyExW opens the key when it exists and creates it otherwise. Query access is
  // requested along with set access.
  return ::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                           nullptr, key.out(), nullptr);
}

}  // namespace

Result<void> enable_autostart_entry(std::string_view product_name,
                                    const std::filesystem::path& executable) {
  const std::wstring name = widen(product_name);
  RegistryKey run;
  if (LSTATUS rc = open_for_writing(kRunKey, run); rc != ERROR_SUCCESS) {
    return fail("cannot open the run key: " + error_text(static_cast<DWORD>(rc)));
  }
  // The path is quoted so that a path with spaces reads as one program. The size passed below
  // counts the terminating NUL: 10 characters of data give (10 + 1) * 2 = 22 bytes.
  const std::wstring data = L"\"" + executable.native() + L"\"";
  if (LSTATUS rc = ::RegSetValueExW(run.get(), name.c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(data.c_str()),
                                    static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
      rc != ERROR_SUCCESS) {
    return fail("cannot write the run entry: " + error_text(static_cast<DWORD>(rc)));
  }
  RegistryKey approved;
  // Without that key the entry still starts the program.
  if (open_for_writing(kApprovedKey, approved) != ERROR_SUCCESS) return {};
  if (LSTATUS rc = ::RegSetValueExW(approved.get(), name.c_str(), 0, REG_BINARY, kApprovedEnabled,
                                    sizeof kApprovedEnabled);
      rc != ERROR_SUCCESS) {
    return fail("cannot write the startup-approved flag: " + error_text(static_cast<DWORD>(rc)));
  }
  return {};
}

Result<void> disable_autostart_entry(std::string_view product_name) {
  RegistryKey run;
  // The key is opened rather than created here, so a missing Run key is reported as an error.
  if (LSTATUS rc = ::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, run.out());
      rc != ERROR_SUCCESS) {
    return fail("cannot open the run key: " + error_text(static_cast<DWORD>(rc)));
  }
  // The startup-approved flag stays.
  if (LSTATUS rc = ::RegDeleteValueW(run.get(), widen(product_name).c_str()); rc != ERROR_SUCCESS) {
    return fail("cannot delete the run entry: " + error_text(static_cast<DWORD>(rc)));
  }
  return {};
}

Result<bool> autostart_entry_enabled(std::string_view product_name, const std::filesystem::path&) {
  RegistryKey run;
  LSTATUS rc = ::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, run.out());
  // A missing key or a missing value both mean the entry is off. Any other failure is an error.
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  if (rc != ERROR_SUCCESS) return fail("cannot open the run key: " + error_text(static_cast<DWORD>(rc)));
  rc = ::RegQueryValueExW(run.get(), widen(product_name).c_str(), nullptr, nullptr, nullptr, nullptr);
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  if (rc != ERROR_SUCCESS) {
    return fail("cannot read the run entry: " + error_text(static_cast<DWORD>(rc)));
  }
  return true;
}

}  // namespace veltor::platform
