// Feeds arbitrary page messages through the bridge: parsing, the key and permission check,
// routing, argument extraction and the framework's own modules. A body whose "key" is "KEY"
// gets the run's real key, so the fuzzer reaches past the key check.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "context/capability.hpp"
#include "framework/app.hpp"
#include "framework/bridge.hpp"
#include "framework/modules/core_modules.hpp"
#include "support/fake_engine.hpp"

namespace {

using namespace veltor;

struct CountingSink : framework::ReplySink {
  void ok(const std::string& json) override { (void)Json::parse(json); }
  void error(const std::string& json) override { ok(json); }
};

struct Harness {
  testing::FakeEngine* engine;
  std::unique_ptr<framework::App> app;

  Harness() {
    framework::Context context;
    framework::WindowConfig main;
    main.label = "main";
    context.windows.push_back(main);
    context.identifier = "com.veltor.discord";
    context.authority = *build_window_authority();
    auto fake = std::make_unique<testing::FakeEngine>();
    engine = fake.get();
    framework::App::Options options;
    options.resource_dir = "/nonexistent";
    app = std::make_unique<framework::App>(std::move(context), std::move(fake), options);
    framework::modules::register_core_modules(*app);
    (void)engine->create_window(main);
    // Stands in for the command set: takes arguments the way its commands do.
    app->set_invoke_handler([](framework::Invoke& invoke) {
      if (invoke.command() == "fuzz_string") {
        auto v = invoke.string_arg("uuid");
        v ? invoke.resolve(*v) : invoke.reject(v.error().message);
        return true;
      }
      if (invoke.command() == "fuzz_value") {
        auto v = invoke.arg("configToCheck");
        v ? invoke.resolve(*v) : invoke.reject(v.error().message);
        return true;
      }
      return false;
    });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness h;
  std::string body(reinterpret_cast<const char*>(data), size);
  Json parsed = Json::parse(body, nullptr, false);
  if (parsed.is_object() && parsed.contains("key") && parsed["key"] == "KEY") {
    parsed["key"] = h.app->bridge().key();
    body = parsed.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  for (const char* label : {"main", "other"}) {
    h.app->bridge().on_page_message({label, "app://localhost", body},
                                    std::make_unique<CountingSink>());
  }
  h.app->bridge().on_page_message({"main", "https://remote.example", body},
                                  std::make_unique<CountingSink>());
  h.engine->drain();
  h.engine->scripts.clear();
  // Windows changed by one input must not carry over into the next.
  h.engine->windows.clear();
  framework::WindowConfig main;
  main.label = "main";
  (void)h.engine->create_window(main);
  return 0;
}
