/*
 * Builds the application from the context and engine, then runs it. Core modules register first;
 * each queued plug-in is then initialised with its own section of the context's plug-in config and
 * moved into the app, and the first failure returns an error before the engine starts. The engine
 * is then given the asset handler, the default icon and the page scripts, plus exit and
 * page-message handlers that call back into the app; page messages go to the bridge. The event
 * loop creates the configured windows and runs the set-up hook on its first turn. After the loop
 * ends, every module's exit hook runs.
 */
#include "framework/builder.hpp"

#include <cstdio>

#include "framework/bridge.hpp"
#include "framework/modules/core_modules.hpp"

namespace veltor::framework {

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Result<int> Builder::run(Context context, std::unique_ptr<Engine> engine, App::Options options) {
  auto app = std::make_unique<App>(std::move(context), std::move(engine), std::move(options));
  modules::register_core_modules(*app);
  for (auto& plugin : plugins_) {
    const Json& all = app->context().plugins;
    // A plug-in with no section of its own in the config gets a null Json.
    Json config = all.contains(plugin->name()) ? all.at(std::string(plugin->name())) : Json();
    auto initialised = plugin->initialize(*app, config);
    if (!initialised) {
      return fail("plugin " + std::string(plugin->name()) +
                  " failed to initialize: " + initialised.error().message);
    }
    app->add_module(std::move(plugin));
  }
  // Each entry was moved out by now, so this only drops the empty pointers.
  plugins_.clear();
  app->set_invoke_handler(std::move(invoke_handler_));

  Engine& eng = app->engine();
  auto started = eng.start(app->context());
  if (!started) return started.error();
  eng.set_asset_handler(app->context().assets);
  eng.set_default_window_icon(app->context().default_window_icon);
  // The bridge's script comes first in the list, ahead of every module's page script.
  std::vector<std::string> scripts{app->bridge().init_script()};
  for (const auto& module : app->modules()) {
    auto script = module->page_script();
    if (!script.empty()) scripts.push_back(std::move(script));
  }
  eng.set_init_scripts(std::move(scripts));
  // The handlers keep a plain pointer: the app is released below and outlives this function.
  App* raw = app.get();
  eng.set_exit_begun_handler([raw] {
    for (const auto& module : raw->modules()) module->on_exit_begun();
  });
  eng.set_page_message_handler([raw](PageMessage message, std::unique_ptr<ReplySink> sink) {
    raw->bridge().on_page_message(std::move(message), std::move(sink));
  });

  // Set inside the first-turn callback and read once the loop has returned.
  std::optional<Error> run_error;
  int code = eng.run([&] {
    for (const auto& window : raw->context().windows) {
      if (!window.create) continue;
      auto created = raw->engine().create_window(window);
      if (!created) {
        run_error = created.error();
        // Window creation stops at the first failure and ends the loop with code 101.
        raw->engine().request_exit(101);
        return;
      }
    }
    if (setup_) {
      auto done = setup_(*raw);
      if (!done) {
        std::fprintf(stderr, "Failed to setup app: %s\n", done.error().message.c_str());
        raw->engine().request_exit(101);
      }
    }
  });
  for (const auto& module : app->modules()) module->on_exit();
  std::fflush(nullptr);
  // The app is destroyed here, unlike on the normal path, where it is released.
  if (run_error) return *run_error;
  // The application object is left to the process's end: worker threads may still use it.
  (void)app.release();
  return code;
}

}  // namespace veltor::framework
