#pragma once
#include <functional>
#include <string>

#include "framework/app.hpp"
#include "base/result.hpp"
#include "platform/process_table.hpp"

namespace veltor {
// Starts sing-box.exe and writes the proxy configuration for `uuid` to its standard input;
// returns once the writer has ended.
Result<void> fuck_discord(framework::AppHandle handle, const std::string& uuid);

// The same, with `before_write` run inside the writer task before its first write, given the
// proxy program's process id: lets a test decide what the program has done by then.
using BeforeConfigWrite = std::function<void(platform::ProcessId proxy_pid)>;
Result<void> fuck_discord(framework::AppHandle handle, const std::string& uuid,
                          const BeforeConfigWrite& before_write);
}  // namespace veltor
