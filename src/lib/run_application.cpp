#include "lib/run_application.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "context/build_context.hpp"
#include "framework/builder.hpp"
#include "framework/desktop_engine.hpp"
#include "lib/context_thread.hpp"
#include "lib/handle_invoke.hpp"
#include "lib/on_second_instance.hpp"
#include "lib/setup_app.hpp"
#include "platform/process_end.hpp"
#include "platform/process_info.hpp"
#include "plugins/autostart/autostart_plugin.hpp"
#include "plugins/process/process_plugin.hpp"
#include "plugins/shell/shell_plugin.hpp"
#include "plugins/single_instance/single_instance_plugin.hpp"
#include "plugins/store/store_plugin.hpp"
#include "plugins/updater/updater_plugin.hpp"

namespace veltor {

namespace {

// Work still running on the worker pool is not waited for.
[[noreturn]] void end_process(int code) { platform::end_process(code); }

#ifdef VELTOR_TESTING
// Test builds only: the WebDriver switch, and faults that reach the start-up failure paths.
bool has_argument(const char* wanted) {
  auto args = platform::process_arguments();
  return std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), wanted) != args.end();
}
bool fault(const char* name) {
  const char* value = std::getenv("VELTOR_TEST_FAULT");
  return value && std::strcmp(value, name) == 0;
}
#endif

}  // namespace

void run_application() {
  platform::prepare_process();

  framework::Builder builder;
  builder.plugin(make_process_plugin())
      .plugin(make_updater_plugin())
      .plugin(make_autostart_plugin())
      .plugin(make_store_plugin())
      .plugin(make_shell_plugin())
      .plugin(make_single_instance_plugin(on_second_instance));
  builder.invoke_handler(handle_invoke);
  framework::SetupHook setup = setup_app;
  framework::DesktopOptions desktop;
  std::function<Result<framework::Context>()> build = build_context;
#ifdef VELTOR_TESTING
  desktop.automation = has_argument("--automation");
  if (fault("build_context")) {
    build = []() -> Result<framework::Context> { throw std::runtime_error("test fault"); };
  }
  if (fault("setup_app")) {
    setup = [](framework::App&) -> Result<void> { return fail("test fault"); };
  }
#endif
  builder.setup(std::move(setup));

  auto context = build_on_context_thread(std::move(build));
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().message.c_str());
    end_process(101);
  }
  if (!context->has_value()) {
    std::fprintf(stderr, "the veltor framework's generated Context failed during its creation\n");
    end_process(101);
  }

  auto ran = builder.run(std::move(**context), framework::make_desktop_engine(desktop));
  if (!ran) {
    std::fprintf(stderr, "error while running veltor framework application: %s\n",
                 ran.error().message.c_str());
    end_process(101);
  }
  end_process(*ran);
}

}  // namespace veltor
