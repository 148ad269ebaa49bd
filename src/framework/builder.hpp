#pragma once
// Assembles the application: plug-ins in order, the command handler and the set-up hook.
#include <functional>
#include <optional>
#include <memory>
#include <vector>

#include "framework/app.hpp"
#include "framework/engine.hpp"
#include "framework/plugin.hpp"
#include "base/result.hpp"

namespace veltor::framework {

using SetupHook = std::function<Result<void>(App&)>;

class Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);

  // Builds the application on `engine` (plug-ins initialised in order; the first failure
  // stops the build), then runs the event loop: window creation and the set-up hook on its
  // first turn. Returns the exit code, or the error that stopped the build or the run.
  // A failing set-up hook prints "Failed to setup app: <error>" and ends with code 101.
  Result<int> run(Context context, std::unique_ptr<Engine> engine, App::Options options = {});

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  InvokeHandler invoke_handler_;
  SetupHook setup_;
};

}  // namespace veltor::framework
