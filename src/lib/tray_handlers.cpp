#include "lib/tray_handlers.hpp"

#include <cstdio>

#include "plugins/autostart/autostart_plugin.hpp"
#include "plugins/store/store.hpp"

namespace veltor {

namespace {

void print_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The id as the text MenuId("...") with a backslash before any quote or backslash.
std::string menu_id_text(const std::string& id) {
  std::string out = "MenuId(\"";
  for (char c : id) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\")";
}

void toggle_autostart(AutostartFlag& flag, framework::Menu& menu, Store& store,
                      framework::App& app) {
  // Held for the whole toggle, entry and file write included.
  std::lock_guard lock(flag.mutex);
  bool enabled = !flag.value;
  flag.value = enabled;
  if (auto item = menu.get("autostart")) (void)item->set_text(autostart_label(enabled));
  store.set("autostart", enabled);
  if (auto* autostart = app.module_as<AutostartPlugin>("autostart")) {
    // An entry that cannot be written, or is already gone, changes nothing else.
    (void)(enabled ? autostart->enable() : autostart->disable());
  }
  print_line(enabled ? "true" : "false");
  (void)store.save();
}

}  // namespace

std::string autostart_label(bool enabled) { return enabled ? "✓ Автозапуск" : "Автозапуск"; }

void handle_tray_click(framework::AppHandle app, const framework::TrayEvent& event) {
  if (event.kind != framework::TrayEventKind::Click ||
      event.button != framework::MouseButton::Left || event.state != framework::ButtonState::Up) {
    return;
  }
  framework::Window* window = app.get_window("main");
  if (!window) return;
  (void)window->show();
  (void)window->set_focus();
}

void handle_menu_event(const std::shared_ptr<AutostartFlag>& flag,
                       const std::shared_ptr<framework::Menu>& menu,
                       const std::shared_ptr<Store>& store, framework::AppHandle app,
                       const framework::MenuEvent& event) {
  if (event.id == "autostart") {
    toggle_autostart(*flag, *menu, *store, app);
  } else if (event.id == "quit") {
    app.exit(0);
  } else {
    print_line("menu item " + menu_id_text(event.id) + " not handled");
  }
}

}  // namespace veltor
