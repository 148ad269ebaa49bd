#pragma once
#include "framework/app.hpp"
#include "base/result.hpp"

namespace veltor {

// The set-up hook, run once on the event loop's first turn after window `main` exists: opens
// "store.bin", restores the autostart setting from its "autostart" key, builds the two-item
// menu and the tray icon. Fails with the error of the first menu or tray step that failed.
Result<void> setup_app(framework::App& app);

}  // namespace veltor
