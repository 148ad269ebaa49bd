#pragma once
// A window of the application, addressed by its label. Every call runs on the main thread.
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace veltor::framework {

struct LogicalSize {
  double width = 0;
  double height = 0;
};
struct PhysicalSize {
  int width = 0;
  int height = 0;
};
struct PhysicalPosition {
  int x = 0;
  int y = 0;
};

struct Monitor {
  std::string name;
  PhysicalSize size;
  PhysicalPosition position;
  double scale_factor = 1.0;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  // Brings the window to the foreground, but only when it is visible and not minimised:
  // a hidden or minimised window stays as it is.
  virtual Result<void> set_focus() = 0;
  virtual Result<void> close() = 0;
  virtual Result<void> minimize() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> unmaximize() = 0;
  virtual Result<void> toggle_maximize() = 0;
  virtual Result<void> set_size(LogicalSize size) = 0;
  // Starts a move of the window with the pointer, from the last button press on its page.
  virtual Result<void> start_dragging() = 0;

  virtual bool is_visible() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_enabled() const = 0;
  virtual double scale_factor() const = 0;
  virtual PhysicalSize inner_size() const = 0;
  virtual PhysicalSize outer_size() const = 0;
  virtual PhysicalPosition inner_position() const = 0;
  virtual PhysicalPosition outer_position() const = 0;
  virtual std::string title() const = 0;
  virtual std::string theme() const = 0;  // "light" or "dark"

  // Monitors and the pointer, where the desktop tells them; by default none is known.
  virtual std::vector<Monitor> available_monitors() const { return {}; }
  virtual std::optional<Monitor> current_monitor() const { return std::nullopt; }
  virtual std::optional<Monitor> primary_monitor() const { return std::nullopt; }
  virtual Result<PhysicalPosition> cursor_position() const {
    return fail("the cursor position is unknown");
  }
};

}  // namespace veltor::framework
