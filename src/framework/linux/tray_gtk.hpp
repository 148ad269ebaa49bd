#pragma once
// GtkStatusIcon tray and GtkMenu menus, used by the GTK engine. Main thread only.
#include <memory>
#include <vector>

#include "base/result.hpp"
#include "framework/tray.hpp"

namespace veltor::framework::gtk {

Result<std::shared_ptr<MenuItem>> create_menu_item(const MenuItemOptions& item);
Result<std::shared_ptr<Menu>> create_menu(std::vector<std::shared_ptr<MenuItem>> items);
Result<std::shared_ptr<TrayIcon>> create_tray(TrayConfig config);

}  // namespace veltor::framework::gtk
