#pragma once
// Shipped files, resolved against the application's resource directory.
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "base/result.hpp"

namespace veltor {

// The resolved path of a shipped file ("resources/main/winws.exe"); the file is not opened.
// Fails, with `failure_message`, only when the resource directory cannot be determined.
Result<std::filesystem::path> resolve_resource(framework::AppHandle handle,
                                               std::string_view relative,
                                               std::string_view failure_message);
// The same path as the text handed to another program as an argument.
Result<std::string> resolve_resource_arg(framework::AppHandle handle, std::string_view relative,
                                         std::string_view failure_message);

}  // namespace veltor
