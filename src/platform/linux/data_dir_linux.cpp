/*
 * Builds the per-user data folder from XDG_DATA_HOME, else from HOME/.local/share, ignoring values
 * that are unset, empty or relative. The identifier is checked first so that the appended name
 * cannot leave that base folder.
 */
#include <cstdlib>
#include <string>

#include "platform/data_dir.hpp"

namespace veltor::platform {

namespace {

// An unset, empty or relative value does not count: relative entries are to be ignored.
const char* absolute_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

bool plain_folder_name(std::string_view name) {
  // The view is built with an explicit length of two so that it holds both '/' and the NUL. A
  // plain "/\0" literal would end at the NUL.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

Result<std::filesystem::path> data_dir(std::string_view identifier) {
  if (!plain_folder_name(identifier)) {
    return fail("invalid application identifier \"" + std::string(identifier) + "\"");
  }
  std::filesystem::path base;
  if (const char* xdg = absolute_env("XDG_DATA_HOME")) {
    base = xdg;
  } else if (const char* home = absolute_env("HOME")) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return fail(
        "cannot determine the data folder: neither XDG_DATA_HOME nor HOME is an "
        "absolute path");
  }
  return base / identifier;
}

}  // namespace veltor::platform
