#pragma once
// The shell plug-in: "plugin:shell|open" opens a web, mail or phone address in the user's
// default program, and its page script sends the page's "_blank" links there.
#include <memory>
#include <string_view>

#include "framework/plugin.hpp"

namespace veltor {

class ShellPlugin : public framework::Plugin {
 public:
  std::string_view name() const override { return "shell"; }
  bool invoke(std::string_view command, framework::Invoke& invoke) override;
  std::string page_script() const override;
};

// Only these are opened: any other address (a file path, "file:", a custom scheme) could
// start a local program.
bool is_openable_address(std::string_view address);

std::unique_ptr<ShellPlugin> make_shell_plugin();

}  // namespace veltor
