#include "plugins/process/process_plugin.hpp"

#include <cstdio>
#include <limits>

#include "framework/app.hpp"
#include "platform/executable.hpp"
#include "platform/process_end.hpp"
#include "plugins/process/replace_process.hpp"

namespace veltor {

Result<void> ProcessPlugin::initialize(framework::App& app, const Json&) {
  app_ = &app;
  return {};
}

bool ProcessPlugin::invoke(std::string_view command, framework::Invoke& invoke) {
  if (command == "exit") {
    int code = 0;
    if (const auto* args = std::get_if<Json>(&invoke.body());
        args && args->is_object() && args->contains("code")) {
      const Json& value = args->at("code");
      if (!value.is_number_integer() || value.get<long long>() < std::numeric_limits<int>::min() ||
          value.get<long long>() > std::numeric_limits<int>::max()) {
        invoke.reject("invalid args `code` for command `exit`: expected an integer");
        return true;
      }
      code = value.get<int>();
    }
    invoke.resolve(nullptr);
    app_->exit(code);
  } else if (command == "restart") {
    restart(invoke);
  } else {
    return false;
  }
  return true;
}

void ProcessPlugin::restart(const framework::Invoke& invoke) {
  // Everything that can fail is checked before the exit sequence runs: after it, the
  // single-instance guard and the other plug-ins have let go, and there is no way back.
  auto program = platform::executable_path();
  if (!program) return invoke.reject(program.error().message);
  auto arguments = current_arguments();
  if (!arguments) return invoke.reject(arguments.error().message);
  if (!can_run(*program)) {
    return invoke.reject("failed to restart: the program cannot be run");
  }
  for (const auto& module : app_->modules()) module->on_exit();
  Error failed = replace_process(*program, *arguments);
  // The plug-ins are shut down: going on would leave a program without its guards.
  std::fprintf(stderr, "%s\n", failed.message.c_str());
  platform::end_process(1);
}

std::unique_ptr<ProcessPlugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace veltor
