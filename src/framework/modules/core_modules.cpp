#include "framework/modules/core_modules.hpp"

#include "framework/modules/app_module.hpp"
#include "framework/modules/event_module.hpp"
#include "framework/modules/path_module.hpp"
#include "framework/modules/resources_module.hpp"
#include "framework/modules/window_module.hpp"

namespace veltor::framework::modules {

// Modules "image", "menu", "tray" and "webview" have no page-side meaning here:
// the tray and its menu are the native side's own, so their commands answer "not found".
void register_core_modules(App& app) {
  app.add_module(std::make_unique<AppModule>());
  app.add_module(std::make_unique<EventModule>());
  app.add_module(std::make_unique<PathModule>());
  app.add_module(std::make_unique<ResourcesModule>());
  app.add_module(std::make_unique<WindowModule>());
}

}  // namespace veltor::framework::modules
