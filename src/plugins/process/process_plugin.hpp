#pragma once
// The process plug-in: "plugin:process|exit" ends the application with a code;
// "plugin:process|restart" replaces the running program by a fresh copy of itself.
#include <memory>

#include "framework/plugin.hpp"

namespace veltor {

class ProcessPlugin : public framework::Plugin {
 public:
  std::string_view name() const override { return "process"; }
  Result<void> initialize(framework::App& app, const Json& config) override;
  bool invoke(std::string_view command, framework::Invoke& invoke) override;

 private:
  void restart(const framework::Invoke& invoke);
  framework::App* app_ = nullptr;
};

std::unique_ptr<ProcessPlugin> make_process_plugin();

}  // namespace veltor
