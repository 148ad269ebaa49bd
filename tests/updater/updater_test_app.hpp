/*
 * Sets up a framework app on a fake engine with the core modules and an updater plug-in built from
 * the given limits, settings and program path, and runs its commands as the page would. call()
 * hands a command a Reply that fulfils a promise, and it waits up to 60 s for that promise. It
 * then drains the engine, so every script the command queued is recorded before the answer
 * returns. channel_messages() recovers what reached a channel by parsing those recorded scripts.
 * The app's version comes from program_identity(), so the updater compares offers against the
 * running build.
 */
#pragma once
// An application on the fake engine with the updater plug-in, and its calls as the page makes
// them: the answer, and the messages that reached the page on a channel.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "context/program_identity.hpp"
#include "framework/app.hpp"
#include "framework/modules/core_modules.hpp"
#include "plugins/updater/updater_plugin.hpp"
#include "support/fake_engine.hpp"

namespace veltor::testing {

struct Answer {
  bool ok = false;
  Json value;
};

class UpdaterTestApp {
 public:
  UpdaterTestApp(const Json& settings, UpdaterLimits limits,
                 std::optional<std::filesystem::path> executable) {
    framework::Context context;
    context.product_name = "veltor-discord";
    context.identifier = program_identity().identifier;
    context.version = program_identity().version;
    // The framework's version is parsed from the same identity text, without a check, so that text
    // must be a valid version.
    context.package_info.version = *framework::SemVer::parse(context.version);
    auto engine = std::make_unique<FakeEngine>();
    engine_ = engine.get();
    framework::App::Options options;
    options.min_workers = 2;
    app_ = std::make_unique<framework::App>(std::move(context), std::move(engine), options);
    framework::modules::register_core_modules(*app_);
    auto plugin = std::make_unique<UpdaterPlugin>(std::move(limits), std::move(executable));
    // A failed initialize is reported as a test failure, but the plug-in is still added.
    EXPECT_TRUE(plugin->initialize(*app_, settings).ok());
    app_->add_module(std::move(plugin));
  }

  framework::App& app() { return *app_; }

  // Calls "plugin:<module>|<command>" and waits for its answer (a hang fails after 60 s).
  Answer call(std::string_view module, std::string_view command, Json args = Json::object()) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    // The Reply holds its own share of the promise, so it stays valid however long the command
    // keeps the Reply.
    auto reply = std::make_shared<framework::Reply>([promise](bool ok, Json value) {
      promise->set_value(Answer{ok, std::move(value)});
    });
    framework::Invoke invoke(*app_, std::string(command), std::move(args), reply);
    if (!app_->module(module)->invoke(command, invoke)) return {false, "not found"};
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << command << " was never answered";
      return {false, "no answer"};
    }
    // Draining after the answer runs every script the command queued, e.g. its Finished event,
    // before the caller reads the channel.
    engine_->drain();
    return future.get();
  }

  // The messages sent on channel `id` so far, in order.
  std::vector<Json> channel_messages(std::uint64_t id) {
    engine_->drain();
    std::vector<Json> messages;
    // The comma in the marker keeps id 4 from matching "channelMessage(41,". One more
    // comma-separated field is skipped, and the JSON runs up to the script's last character, which
    // is left out.
    const std::string marker = "channelMessage(" + std::to_string(id) + ",";
    for (const auto& [label, script] : engine_->scripts) {
      auto at = script.find(marker);
      if (at == std::string::npos) continue;
      auto json_start = script.find(',', at + marker.size()) + 1;
      messages.push_back(Json::parse(script.substr(json_start, script.size() - json_start - 1)));
    }
    return messages;
  }

 private:
  FakeEngine* engine_ = nullptr;
  std::unique_ptr<framework::App> app_;
};

// The string form in which a channel is passed as a command argument.
inline std::string channel_arg(std::uint64_t id) { return "__CHANNEL__:" + std::to_string(id); }

}  // namespace veltor::testing
