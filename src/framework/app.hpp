#pragma once
// The running application: context, engine, plug-ins and modules, command bridge, worker pool.
// Commands and plug-ins receive it as the application handle.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/context.hpp"
#include "framework/engine.hpp"
#include "framework/invoke.hpp"
#include "framework/plugin.hpp"
#include "framework/resource_table.hpp"
#include "base/result.hpp"
#include "framework/worker_pool.hpp"

namespace veltor::framework {

class Bridge;

class App {
 public:
  struct Options {
    // Where shipped files are looked up; by default the folder of the running executable.
    std::optional<std::filesystem::path> resource_dir;
    std::size_t min_workers = 0;  // 0: one per processor, never fewer than two
  };

  App(Context context, std::unique_ptr<Engine> engine, Options options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Context& context() const { return context_; }
  Engine& engine() { return *engine_; }
  WorkerPool& runtime() { return *runtime_; }
  Bridge& bridge() { return *bridge_; }
  // What the page holds by resource id, for every plug-in.
  ResourceTable& resources() { return resources_; }

  // The path resolver's resource directory; fails only when it cannot be determined.
  Result<std::filesystem::path> resource_dir() const;

  // Main thread only. Null when no window has this label.
  Window* get_window(std::string_view label);

  // Asks the event loop to end; the exit sequence then ends the process with `code`.
  void exit(int code);

  // Sends an event to the page's listeners (the event module). Any thread.
  void emit(std::string_view event, const Json& payload);

  // Plug-ins and the framework's own modules, by module name ("store", "window", ...).
  void add_module(std::unique_ptr<Plugin> module);
  Plugin* module(std::string_view name) const;
  template <class P>
  P* module_as(std::string_view name) const {
    return dynamic_cast<P*>(module(name));
  }
  const std::vector<std::unique_ptr<Plugin>>& modules() const { return modules_; }

  // The tray icon, once the set-up hook has built it. Where no tray host shows it, a window
  // hidden from the page could never come back, so hiding turns into minimising.
  void set_tray(std::shared_ptr<TrayIcon> tray) { tray_ = std::move(tray); }
  bool tray_shown() const { return tray_ && tray_->available(); }

  void set_invoke_handler(InvokeHandler handler) { invoke_handler_ = std::move(handler); }
  const InvokeHandler& invoke_handler() const { return invoke_handler_; }

 private:
  Context context_;
  std::unique_ptr<Engine> engine_;
  Options options_;
  std::unique_ptr<WorkerPool> runtime_;
  std::unique_ptr<Bridge> bridge_;
  std::vector<std::unique_ptr<Plugin>> modules_;
  ResourceTable resources_;
  InvokeHandler invoke_handler_;
  std::shared_ptr<TrayIcon> tray_;
};

// Commands take the application as their handle.
using AppHandle = App&;

}  // namespace veltor::framework
