/*
 * Gives the application's data folder. The identifier is first checked to name exactly one plain
 * folder, then joined to the user's roaming application-data folder.
 */
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "platform/data_dir.hpp"
#include "platform/windows/wide.hpp"

namespace veltor::platform {

namespace {

// A name Windows takes as one folder of that very name.
bool plain_folder_name(std::string_view name) {
  // Windows drops a trailing dot or space and gives "." and ".." their own meanings, so such names
  // would not name the folder as written.
  if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ') {
    return false;
  }
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<std::filesystem::path> data_dir(std::string_view identifier) {
  if (!plain_folder_name(identifier)) {
    return fail("invalid application identifier \"" + std::string(identifier) + "\"");
  }
  PWSTR folder = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  if (FAILED(hr)) {
    if (folder) ::CoTaskMemFree(folder);
    return fail("cannot determine the roaming application-data folder: " +
                windows_detail::error_text(static_cast<DWORD>(hr)));
  }
  std::filesystem::path base(folder);
  ::CoTaskMemFree(folder);
  // Only the path is built here; nothing is created.
  return base / windows_detail::widen(identifier);
}

}  // namespace veltor::platform
