/*
 * Builds a fresh App on a FakeEngine with one fixed-size "main" window and the window authority,
 * registers the core modules, and lets tests hand the bridge raw page-message bodies. Each post
 * gives the bridge a RecordingSink that writes into a SinkRecord shared with the returned Outcome,
 * so the test still sees answers, thread and release after the bridge takes ownership of the sink.
 * call wraps a command in the keyed envelope, and settle runs the engine's main-thread queue until
 * an answer arrives or the limit passes. engine_ points into the engine owned by app_, so it is
 * reset by every build.
 */
#pragma once
// An application on the fake engine, and a way to send it page messages as the engine would.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "context/capability.hpp"
#include "framework/acl.hpp"
#include "framework/app.hpp"
#include "framework/bridge.hpp"
#include "framework/modules/core_modules.hpp"
#include "support/fake_engine.hpp"

namespace veltor::testing {

// What became of one message's reply sink.
struct SinkRecord {
  // Each answer overwrites this envelope, so it holds the last one, while answers counts them all;
  // more than one means duplicate delivery.
  std::optional<Json> envelope;  // {"ok":..., "value"|"error":...}
  int answers = 0;
  // Starts true and is only ever ANDed, so a single answer off the main thread leaves it false.
  bool answered_on_main = true;
  bool destroyed = false;
  bool destroyed_on_main = true;
};

class RecordingSink : public framework::ReplySink {
 public:
  RecordingSink(std::shared_ptr<SinkRecord> record, const framework::Engine& engine)
      : record_(std::move(record)), engine_(engine) {}
  // Records release and its thread, so a test can tell that a reply dropped without an answer was
  // still released, and on which thread.
  ~RecordingSink() override {
    record_->destroyed = true;
    record_->destroyed_on_main = engine_.on_main_thread();
  }
  void ok(const std::string& json) override { take(json); }
  void error(const std::string& json) override { take(json); }

 private:
  void take(const std::string& json) {
    ++record_->answers;
    record_->answered_on_main = record_->answered_on_main && engine_.on_main_thread();
    record_->envelope = Json::parse(json);
  }
  std::shared_ptr<SinkRecord> record_;
  // Borrowed from the fixture; the sink must be gone before the engine is.
  const framework::Engine& engine_;
};

struct Outcome {
  std::shared_ptr<SinkRecord> record;
  bool answered() const { return record->envelope.has_value(); }
  bool ok() const { return answered() && (*record->envelope)["ok"] == true; }
  // Dereferences the envelope unchecked, so it is only valid once answered() is true.
  Json value() const { return (*record->envelope)["value"]; }
  // The "<no answer>" placeholder lets EXPECT_EQ on an unanswered call fail with readable text
  // instead of crashing.
  Json error() const { return answered() ? (*record->envelope)["error"] : Json("<no answer>"); }
};

class BridgeFixture : public ::testing::Test {
 protected:
  void SetUp() override { build(); }

  // A fresh application; `configure` may change the context first.
  template <class F = void (*)(framework::Context&)>
  void build(F configure = [](framework::Context&) {}) {
    framework::Context context;
    context.product_name = "veltor-discord";
    context.version = "0.1.6";
    context.identifier = "com.veltor.discord";
    context.package_info.name = "veltor-discord";
    framework::WindowConfig main;
    main.label = "main";
    main.resizable = false;
    main.width = 339;
    main.height = 288;
    context.windows.push_back(main);
    // EXPECT rather than ASSERT, so a failed authority build still leaves an app, just without
    // authority.
    auto authority = build_window_authority();
    EXPECT_TRUE(authority.ok());
    if (authority) context.authority = *authority;
    // Runs after the defaults, so a test can replace or clear the authority or add windows.
    configure(context);
    auto engine = std::make_unique<FakeEngine>();
    // The raw pointer is taken before ownership moves into App.
    engine_ = engine.get();
    framework::App::Options options;
    options.min_workers = 2;
    options.resource_dir = "/opt/veltor-resources";
    app_ = std::make_unique<framework::App>(std::move(context), std::move(engine), options);
    framework::modules::register_core_modules(*app_);
    // Creates a fake window for each window in the final context, including any that configure
    // added.
    for (const auto& window : app_->context().windows) (void)engine_->create_window(window);
  }

  static Json message(const std::string& key, const std::string& cmd, const Json& payload) {
    return Json{{"key", key}, {"cmd", cmd}, {"payload", payload}};
  }

  Outcome post(const std::string& body, const std::string& label = "main",
               const std::string& origin = "app://localhost") {
    Outcome outcome{std::make_shared<SinkRecord>()};
    app_->bridge().on_page_message({label, origin, body},
                                   std::make_unique<RecordingSink>(outcome.record, *engine_));
    return outcome;
  }

  // Sends a call as the page does and runs the main loop until it is answered (or 20 s).
  Outcome call(const std::string& cmd, const Json& payload = Json::object(),
               const std::string& label = "main",
               const std::string& origin = "app://localhost") {
    auto outcome = post(message(app_->bridge().key(), cmd, payload).dump(), label, origin);
    settle(outcome);
    return outcome;
  }

  void settle(const Outcome& outcome, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + limit;
    // Drains once up front, so work posted for an already answered call still runs; after that it
    // polls every 2 ms.
    engine_->drain();
    while (!outcome.answered() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      engine_->drain();
    }
  }

  static std::string refused(const std::string& cmd) {
    return "Command " + cmd + " not allowed by ACL";
  }

  FakeEngine* engine_ = nullptr;
  std::unique_ptr<framework::App> app_;
};

}  // namespace veltor::testing
