#pragma once
// The seam between our framework and the desktop: the GTK + WebKitGTK engine in linux/, and a
// fake in the tests, so dispatch, permissions and the handlers run without a display.
//
// Thread rules: `post` is safe from any thread; everything else runs on the main thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/context.hpp"
#include "base/result.hpp"
#include "framework/tray.hpp"
#include "framework/window.hpp"

namespace veltor::framework {

// A page's message to the native side, as the engine receives it.
struct PageMessage {
  std::string window_label;
  std::string origin;  // the origin of the page that sent it, e.g. "app://localhost"
  std::string body;    // the message as JSON text
};

// The engine's way back to the page for one message. Main thread only; one call at most.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void ok(const std::string& json) = 0;
  virtual void error(const std::string& json) = 0;
};

class Engine {
 public:
  virtual ~Engine() = default;

  // Runs `fn` on the main thread, in posting order.
  virtual void post(std::function<void()> fn) = 0;
  virtual bool on_main_thread() const = 0;

  // Connects to the desktop; called once the plug-ins are initialised (a second copy of the
  // program has ended by then and never needs a display). The engine takes the application's
  // identity and the origin of its interface from `context`.
  virtual Result<void> start(const Context& context) {
    (void)context;
    return {};
  }

  // Runs the event loop. `first_turn` runs on its first turn; the loop ends when
  // `request_exit` is called or the last window closes; returns the exit code.
  virtual int run(std::function<void()> first_turn) = 0;
  virtual void request_exit(int code) = 0;
  // Runs once, as soon as the application has begun to end: an exit was requested, or the last
  // window began to close. The loop may run on for a while (a closing window waits for its
  // page), so this is the moment to stop taking on anything new. Set before `run`.
  virtual void set_exit_begun_handler(std::function<void()> handler) = 0;

  // Set before the first window is created.
  virtual void set_asset_handler(AssetHandler handler) = 0;
  // The icon of the application's windows (taskbar, task switcher); set after `start`, before
  // the first window is created. The pixels are constant data, referenced, not copied.
  virtual void set_default_window_icon(const Icon& icon) { (void)icon; }
  // Scripts run at document start in the top frame of pages of our own origin only.
  virtual void set_init_scripts(std::vector<std::string> scripts) = 0;
  virtual void set_page_message_handler(
      std::function<void(PageMessage, std::unique_ptr<ReplySink>)> handler) = 0;
  // The origin of the embedded interface, e.g. "app://localhost".
  virtual std::string origin() const = 0;

  virtual Result<void> create_window(const WindowConfig& config) = 0;
  // Null when no window has this label.
  virtual Window* window(std::string_view label) = 0;
  // Runs a script in the top frame of the window's page once the page has loaded;
  // scripts run in the order given.
  virtual void evaluate_script(std::string_view label, std::string script) = 0;

  virtual Result<std::shared_ptr<MenuItem>> create_menu_item(const MenuItemOptions& item) = 0;
  virtual Result<std::shared_ptr<Menu>> create_menu(
      std::vector<std::shared_ptr<MenuItem>> items) = 0;
  virtual Result<std::shared_ptr<TrayIcon>> create_tray(TrayConfig config) = 0;
};

}  // namespace veltor::framework
