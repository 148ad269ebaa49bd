#pragma once
#include "framework/app.hpp"
#include "base/result.hpp"

namespace veltor {
// Starts the client-restart script, not waited for.
Result<void> restart_discord(framework::AppHandle handle);
}  // namespace veltor
