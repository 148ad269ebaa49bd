// Assembly on the builder: plug-ins initialised in order with their own settings, the first
// failure stops the build, window main exists when the set-up hook runs, and a failing hook
// ends the run with exit code 101 and one line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/builder.hpp"
#include "support/fake_engine.hpp"

namespace veltor::testing {
namespace {

using Log = std::vector<std::string>;

class RecordingPlugin : public framework::Plugin {
 public:
  RecordingPlugin(std::string name, Log& log, bool fails = false)
      : name_(std::move(name)), log_(log), fails_(fails) {}
  std::string_view name() const override { return name_; }
  Result<void> initialize(framework::App&, const Json& config) override {
    log_.push_back("init " + name_ + " " + config.dump());
    if (fails_) return fail("refused");
    return {};
  }

 private:
  std::string name_;
  Log& log_;
  bool fails_;
};

// Tells how it hears of the application's end.
class EndRecordingPlugin : public framework::Plugin {
 public:
  EndRecordingPlugin(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
  std::string_view name() const override { return name_; }
  void on_exit_begun() override { log_.push_back("exit begun " + name_); }
  void on_exit() override { log_.push_back("exit " + name_); }

 private:
  std::string name_;
  Log& log_;
};

class RecordingEngine : public FakeEngine {
 public:
  explicit RecordingEngine(Log& log) : log_(log) {}
  Result<void> create_window(const framework::WindowConfig& config) override {
    log_.push_back("window " + config.label);
    return FakeEngine::create_window(config);
  }

 private:
  Log& log_;
};

framework::Context context_with_window_main() {
  framework::Context context;
  framework::WindowConfig main;
  main.label = "main";
  context.windows.push_back(main);
  context.plugins = {{"second", {{"key", 1}}}};
  return context;
}

framework::SetupHook recording_setup(Log& log, Result<void> outcome = {}) {
  return [&log, outcome](framework::App& app) {
    log.push_back(app.get_window("main") ? "setup with window main" : "setup without window");
    return outcome;
  };
}

TEST(Builder, InitialisesPluginsInOrderThenCreatesTheWindowThenRunsTheSetupHook) {
  Log log;
  framework::Builder builder;
  builder.plugin(std::make_unique<RecordingPlugin>("first", log))
      .plugin(std::make_unique<RecordingPlugin>("second", log))
      .plugin(std::make_unique<RecordingPlugin>("third", log));
  builder.setup(recording_setup(log));
  auto code = builder.run(context_with_window_main(), std::make_unique<RecordingEngine>(log));
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(log, (Log{"init first null", "init second {\"key\":1}", "init third null",
                      "window main", "setup with window main"}));
}

TEST(Builder, TheFirstFailingPluginStopsTheBuild) {
  Log log;
  framework::Builder builder;
  builder.plugin(std::make_unique<RecordingPlugin>("first", log))
      .plugin(std::make_unique<RecordingPlugin>("second", log, true))
      .plugin(std::make_unique<RecordingPlugin>("third", log));
  builder.setup(recording_setup(log));
  auto code = builder.run(context_with_window_main(), std::make_unique<RecordingEngine>(log));
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error().message, "plugin second failed to initialize: refused");
  // Nothing after it: no later plug-in, no window, no set-up.
  EXPECT_EQ(log, (Log{"init first null", "init second {\"key\":1}"}));
}

// Whoever asks for the exit (the tray's quit, the page), the plug-ins hear of it at once, while
// the loop still runs, and once more after the loop.
TEST(Builder, AnExitRequestReachesThePluginsAtOnceAndAgainAfterTheLoop) {
  Log log;
  framework::Builder builder;
  builder.plugin(std::make_unique<EndRecordingPlugin>("first", log))
      .plugin(std::make_unique<EndRecordingPlugin>("second", log));
  builder.setup([&log](framework::App& app) -> Result<void> {
    app.exit(0);
    log.push_back("exit asked");
    return {};
  });
  auto code = builder.run(context_with_window_main(), std::make_unique<FakeEngine>());
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(log, (Log{"exit begun first", "exit begun second", "exit asked", "exit first",
                      "exit second"}));
}

TEST(Builder, AFailingSetupHookEndsTheRunWith101AndOneLine) {
  Log log;
  framework::Builder builder;
  builder.setup(recording_setup(log, fail("no tray")));
  ::testing::internal::CaptureStderr();
  auto code = builder.run(context_with_window_main(), std::make_unique<RecordingEngine>(log));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(*code, 101);
  EXPECT_EQ(err, "Failed to setup app: no tray\n");
  EXPECT_EQ(log, (Log{"window main", "setup with window main"}));
}

}  // namespace
}  // namespace veltor::testing
