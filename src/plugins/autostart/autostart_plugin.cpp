/*
 * Exposes the user's autostart entry for this program as enable, disable and is_enabled, each a
 * direct call into the platform layer with the product name and executable path. initialize
 * records those two values, so it must run before the other calls, which only read them. invoke
 * maps the page's commands onto these calls, resolves or rejects with the error message, and
 * returns false for any other command so that it is not claimed.
 */
#include "plugins/autostart/autostart_plugin.hpp"

#include "framework/app.hpp"
#include "platform/autostart_entry.hpp"
#include "platform/executable.hpp"

namespace veltor {

Result<void> AutostartPlugin::initialize(framework::App& app, const Json& config) {
  (void)config;
  auto executable = platform::executable_path();
  // Without the executable's path, initialization fails and neither field is set.
  if (!executable) return executable.error();
  product_name_ = app.context().product_name;
  executable_ = std::move(executable).value();
  return {};
}

Result<void> AutostartPlugin::enable() const {
  return platform::enable_autostart_entry(product_name_, executable_);
}

Result<void> AutostartPlugin::disable() const {
  return platform::disable_autostart_entry(product_name_);
}

Result<bool> AutostartPlugin::is_enabled() const {
  return platform::autostart_entry_enabled(product_name_, executable_);
}

bool AutostartPlugin::invoke(std::string_view command, framework::Invoke& invoke) {
  if (command == "enable" || command == "disable") {
    auto done = command == "enable" ? enable() : disable();
    if (done) {
      invoke.resolve(nullptr);
    } else {
      invoke.reject(done.error().message);
    }
    return true;
  }
  if (command == "is_enabled") {
    auto enabled = is_enabled();
    if (enabled) {
      invoke.resolve(*enabled);
    } else {
      invoke.reject(enabled.error().message);
    }
    return true;
  }
  return false;
}

std::unique_ptr<AutostartPlugin> make_autostart_plugin() {
  return std::make_unique<AutostartPlugin>();
}

}  // namespace veltor
