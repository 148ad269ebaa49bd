#include "lib/setup_app.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lib/tray_handlers.hpp"
#include "plugins/autostart/autostart_plugin.hpp"
#include "plugins/store/store_plugin.hpp"

namespace veltor {

Result<void> setup_app(framework::App& app) {
  std::shared_ptr<Store> store = open_store(app, "store.bin");
  std::optional<Json> stored = store->get("autostart");

  auto flag = std::make_shared<AutostartFlag>();
  std::string label;
  {
    std::lock_guard lock(flag->mutex);
    if (!stored) {
      store->set("autostart", true);
      flag->value = true;
      label = autostart_label(true);
      // A store that cannot be written must not keep the application from starting.
      (void)store->save();
      // The menu now says the program starts at login: make it so, once. Later starts leave
      // the entry as it is, so one the user removed outside the program stays removed.
      if (auto* entry = app.module_as<AutostartPlugin>("autostart")) (void)entry->enable();
    } else {
      // Any value that is not a boolean reads as on and stays as it is.
      flag->value = stored->is_boolean() ? stored->get<bool>() : true;
      label = autostart_label(flag->value);
    }
  }

  framework::Engine& engine = app.engine();
  auto quit = engine.create_menu_item({"quit", "Выход", true, ""});
  if (!quit) return quit.error();
  auto autostart = engine.create_menu_item({"autostart", label, true, ""});
  if (!autostart) return autostart.error();
  auto menu = engine.create_menu({*quit, *autostart});
  if (!menu) return menu.error();

  framework::TrayConfig config;
  config.id = app.context().identifier;
  config.icon = app.context().default_window_icon;
  config.menu = *menu;
  config.menu_on_left_click = true;
  config.on_tray_event = [&app](const framework::TrayEvent& event) {
    handle_tray_click(app, event);
  };
  // The menu holds this handler: a weak reference back keeps them from owning each other.
  config.on_menu_event = [flag, weak_menu = std::weak_ptr<framework::Menu>(*menu), store,
                          &app](const framework::MenuEvent& event) {
    if (auto menu = weak_menu.lock()) handle_menu_event(flag, menu, store, app, event);
  };
  auto tray = engine.create_tray(std::move(config));
  if (!tray) return tray.error();
  // Tells the window module whether a tray host shows the way back to a hidden window.
  app.set_tray(*tray);
  return {};
}

}  // namespace veltor
