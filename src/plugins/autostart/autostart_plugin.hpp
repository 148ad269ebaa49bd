#pragma once
// The autostart plug-in: the user's autostart entry (platform/autostart_entry.hpp) for this
// program, from the page ("plugin:autostart|enable", "|disable", "|is_enabled") and from the
// tray menu.
#include <filesystem>
#include <memory>
#include <string>

#include "framework/plugin.hpp"

namespace veltor {

class AutostartPlugin : public framework::Plugin {
 public:
  std::string_view name() const override { return "autostart"; }
  // Takes the product name and the executable's path, once.
  Result<void> initialize(framework::App& app, const Json& config) override;
  bool invoke(std::string_view command, framework::Invoke& invoke) override;

  Result<void> enable() const;
  Result<void> disable() const;
  Result<bool> is_enabled() const;

 private:
  std::string product_name_;
  std::filesystem::path executable_;
};

std::unique_ptr<AutostartPlugin> make_autostart_plugin();

}  // namespace veltor
