#pragma once
// The user's autostart entry: starts the program when the user logs in.
//
// Linux: the desktop entry `$XDG_CONFIG_HOME/autostart/<product name>.desktop` (`~/.config`
// when the variable is unset or not absolute) with the keys Type, Name and Exec; Exec holds
// the executable's full path in double quotes, nothing after it. Enable writes the file
// atomically (a crash leaves the old entry or the new one); disable deletes it, and an absent
// entry is an error.
//
// Windows contract (the Windows implementation must keep it, other programs read it), under
// HKEY_CURRENT_USER:
// - run entry: key "SOFTWARE\Microsoft\Windows\CurrentVersion\Run", value named after the
//   product name, REG_SZ, the executable's full path in double quotes and no arguments.
// - startup-approved flag: key
//   "SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run", value named
//   after the product name, REG_BINARY, 12 bytes: 0x02 then eleven 0x00.
// - enable: open the run key for writing (failure: error, nothing written), write the run
//   entry (failure: error), open the startup-approved key (failure: success without that
//   value), write the flag (failure: error).
// - disable: open the run key for writing (failure: error), delete the run entry (absent:
//   error); the startup-approved flag stays.
// - is_enabled: the run entry exists.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace veltor::platform {

Result<void> enable_autostart_entry(std::string_view product_name,
                                    const std::filesystem::path& executable);
Result<void> disable_autostart_entry(std::string_view product_name);
// Linux: true when the entry exists and its Exec starts `executable`.
Result<bool> autostart_entry_enabled(std::string_view product_name,
                                     const std::filesystem::path& executable);

// Linux details, public for the tests.
namespace desktop_entry {

// Where the entry of `product_name` lies; fails when neither XDG_CONFIG_HOME nor HOME gives a
// folder.
Result<std::filesystem::path> entry_path(std::string_view product_name);
// The whole file.
std::string entry_text(std::string_view product_name, const std::filesystem::path& executable);
// The program path of the entry's Exec key, undoing both escaping layers (string value, then
// the quoted argument); fails when there is no Exec key or it is not one quoted argument.
Result<std::filesystem::path> read_exec_path(std::string_view entry_text);

}  // namespace desktop_entry

}  // namespace veltor::platform
