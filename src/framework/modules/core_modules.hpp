#pragma once
// The framework's own command modules (window, app, event, path, ...), registered on every
// application before its plug-ins.
#include "framework/app.hpp"

namespace veltor::framework::modules {

void register_core_modules(App& app);

}  // namespace veltor::framework::modules
