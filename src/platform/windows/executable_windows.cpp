/*
 * Finds the path of the running executable. The module's own file name is opened, and the system's
 * normalised final name of that file is returned, always in extended-length form.
 */
#include <windows.h>

#include <string>

#include "platform/executable.hpp"
#include "platform/windows/wide.hpp"

namespace veltor::platform {

namespace {

using windows_detail::error_text;

Result<std::wstring> module_file_name() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    // When GetModuleFileNameW cuts a name short it returns the buffer's size, so only n below the
    // size proves the whole name fit; 260 in a buffer of 260 means trying again with 520.
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return fail("cannot determine the executable's path: " + error_text(::GetLastError()));
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);  // cut short: try with more room
  }
}

}  // namespace

// The path as the system canonicalised it: GetFinalPathNameByHandleW answers in the
// extended-length form, "\\?\" and the drive-letter path.
Result<std::filesystem::path> read_executable_path() {
  auto name = module_file_name();
  if (!name) return name.error();
  // Access 0 with backup semantics opens the file only to ask its name, sharing every right with
  // other openers.
  HANDLE file = ::CreateFileW(name->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return fail("cannot open the executable: " + error_text(::GetLastError()));
  }
  std::wstring final_path(MAX_PATH, L'\0');
  DWORD n = 0;
  while (true) {
    n = ::GetFinalPathNameByHandleW(file, final_path.data(), static_cast<DWORD>(final_path.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n < final_path.size()) break;
    final_path.resize(n + 1);  // n is the size needed, its NUL included
  }
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  if (n == 0) return fail("cannot determine the executable's path: " + error_text(error));
  final_path.resize(n);
  // A result without the prefix gets it, so the four characters are there in every result.
  if (final_path.rfind(L"\\\\?\\", 0) != 0) final_path.insert(0, L"\\\\?\\");
  return std::filesystem::path(final_path);
}

}  // namespace veltor::platform
