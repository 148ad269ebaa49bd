#pragma once
// Tray icon and its menu.
//
// Platform-specific: on Linux the tray is an X11 system-tray icon (GtkStatusIcon). It shows
// only where a tray host embeds it (not on Wayland or plain GNOME); there `available()`
// stays false. It reports presses and releases of each button and double clicks, but no
// pointer enter, move or leave.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/context.hpp"
#include "base/result.hpp"

namespace veltor::framework {

struct MenuItemOptions {
  std::string id;
  std::string text;
  bool enabled = true;
  std::string accelerator;  // empty: none
};

class MenuItem {
 public:
  virtual ~MenuItem() = default;
  virtual const std::string& id() const = 0;
  virtual Result<void> set_text(const std::string& text) = 0;
  virtual std::string text() const = 0;
};

class Menu {
 public:
  virtual ~Menu() = default;
  // The item with this id, or null.
  virtual std::shared_ptr<MenuItem> get(const std::string& id) const = 0;
  virtual std::vector<std::shared_ptr<MenuItem>> items() const = 0;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };
enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };

struct TrayEvent {
  TrayEventKind kind = TrayEventKind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
};

struct MenuEvent {
  std::string id;
};

struct TrayConfig {
  std::string id;
  Icon icon;
  std::shared_ptr<Menu> menu;
  bool menu_on_left_click = false;
  std::function<void(const TrayEvent&)> on_tray_event;
  std::function<void(const MenuEvent&)> on_menu_event;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // True while a tray host shows the icon.
  virtual bool available() const = 0;
};

}  // namespace veltor::framework
