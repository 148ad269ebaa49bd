#pragma once
#include <string>

#include "framework/app.hpp"
#include "framework/result.hpp"

namespace veltor {
// Starts sing-box.exe and writes the proxy configuration for `uuid` to its standard input;
// returns once the writer has ended.
Result<void> fuck_discord(framework::AppHandle handle, const std::string& uuid);
}  // namespace veltor
