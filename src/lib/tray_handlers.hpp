#pragma once
// What the tray icon and its menu do: a left click brings window `main` back, the menu
// toggles the autostart setting or quits.
#include <memory>
#include <mutex>
#include <string>

#include "framework/app.hpp"
#include "framework/tray.hpp"

namespace veltor {

class Store;

// The autostart setting as the store and the last toggle left it; it is never compared with
// the autostart entry itself. Shared by the set-up hook and the menu handler.
struct AutostartFlag {
  std::mutex mutex;
  bool value = true;
};

// The autostart item's label: the check mark is part of the text, the item is a plain one.
std::string autostart_label(bool enabled);

// Only the release of a left click acts: it shows window `main` and asks it to take the focus.
void handle_tray_click(framework::AppHandle app, const framework::TrayEvent& event);

// "autostart" toggles the setting (flag, label, store key, entry, a "true"/"false" line on
// standard output, store file); "quit" ends the application with code 0 and leaves running
// method processes alone; any other id prints that it is not handled.
void handle_menu_event(const std::shared_ptr<AutostartFlag>& flag,
                       const std::shared_ptr<framework::Menu>& menu,
                       const std::shared_ptr<Store>& store, framework::AppHandle app,
                       const framework::MenuEvent& event);

}  // namespace veltor
