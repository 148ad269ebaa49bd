#pragma once
// A plug-in, or one of the framework's own command modules: initialised in registration
// order, reached by the page as "plugin:<name>|<command>".
#include <string>
#include <string_view>

#include "framework/invoke.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace veltor::framework {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // `config` is the plug-in's entry of the context's plug-in settings (null when absent).
  // A failure stops the application's build.
  virtual Result<void> initialize(App& app, const Json& config) {
    (void)app;
    (void)config;
    return {};
  }
  // A command of this module; false when the module has no such command (the framework then
  // answers "Command <command> not found"). Runs on the main thread; may answer later.
  virtual bool invoke(std::string_view command, Invoke& invoke) {
    (void)command;
    (void)invoke;
    return false;
  }
  // Script run at document start in the page (e.g. the shell's link handler).
  virtual std::string page_script() const { return {}; }
  // Runs on the main thread once the application has begun to end, while its event loop may
  // still run a while.
  virtual void on_exit_begun() {}
  // Runs in the exit sequence, on the main thread, before the process ends.
  virtual void on_exit() {}
};

}  // namespace veltor::framework
