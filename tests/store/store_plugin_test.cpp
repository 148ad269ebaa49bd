// The page's store commands and the backend's handle, on an application with the fake engine.
#include "plugins/store/store_plugin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "framework/modules/event_module.hpp"
#include "store/store_test_support.hpp"
#include "support/fake_engine.hpp"
#include "support/thread_peak.hpp"

namespace veltor {
namespace {

using testing::read_bytes;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_bytes;

// The outcome of one reply: ok, and the value that is either the result or the error text; the
// default (false, null) is what store() returns when a command is not the plugin's.
struct Answer {
  bool ok = false;
  Json value;
};

// Builds one App per test on the fake engine, with the event module and an initialized store
// plugin. xdg_ and xdg_env_ are declared before app_, so the App is destroyed while XDG_DATA_HOME
// still names the temporary folder, and the folder is removed last.
class StorePluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework::Context context;
    context.identifier = "com.veltor.discord";
    auto engine = std::make_unique<testing::FakeEngine>();
    // Raw pointer taken before the unique_ptr moves into the App; it stays valid as long as app_
    // lives.
    engine_ = engine.get();
    framework::App::Options options;
    options.min_workers = 2;
    app_ = std::make_unique<framework::App>(std::move(context), std::move(engine), options);
    app_->add_module(std::make_unique<framework::modules::EventModule>());
    auto plugin = make_store_plugin();
    // initialize runs before add_module. A fatal failure here ends SetUp, and the test body then
    // does not run.
    ASSERT_TRUE(plugin->initialize(*app_, nullptr).ok());
    // Taken before the move, like engine_.
    plugin_ = plugin.get();
    app_->add_module(std::move(plugin));
  }

  // The store file for the fixture's data folder, e.g.
  // <tmp>/store-test-XXXXXX/com.veltor.discord/store.bin.
  std::filesystem::path file() const { return xdg_.path() / "com.veltor.discord" / "store.bin"; }

  // One command as the bridge hands it over; waits for answers given on the worker pool.
  std::optional<Answer> call(framework::Plugin& module, const std::string& command, Json args) {
    // Shared with the reply's callback, so the slot stays alive even if the answer arrives on a
    // worker thread after call has timed out and returned.
    auto answer = std::make_shared<std::optional<Answer>>();
    auto reply = std::make_shared<framework::Reply>([answer](bool ok, Json value) {
      *answer = Answer{ok, std::move(value)};
    });
    framework::Invoke invoke(*app_, command, std::move(args), reply);
    // invoke returns false for a command the module does not own, and nullopt tells that case
    // apart from a failed answer.
    if (!module.invoke(command, invoke)) return std::nullopt;
    // Polls every millisecond for up to ten seconds, because answers may be given later on the
    // worker pool.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!reply->answered() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(reply->answered()) << command << " was not answered";
    // Still empty if no answer came before the deadline.
    return *answer;
  }
  // Goes through call on the store plugin. A command that is not the plugin's fails the test and
  // yields Answer{}, so the calling test keeps running.
  Answer store(const std::string& command, Json args) {
    auto answer = call(*plugin_, command, std::move(args));
    EXPECT_TRUE(answer) << command << " is not a store command";
    return answer.value_or(Answer{});
  }
  // The value of a successful create_store is the resource id, which later commands pass as "rid".
  Json create(const std::string& path = "store.bin") {
    auto answer = store("create_store", {{"path", path}});
    EXPECT_TRUE(answer.ok) << answer.value;
    return answer.value;
  }

  TempDir xdg_;
  // Set in the member initializer, so it is in force before SetUp builds the App.
  ScopedEnv xdg_env_{"XDG_DATA_HOME", xdg_.path().string()};
  testing::FakeEngine* engine_ = nullptr;
  std::unique_ptr<framework::App> app_;
  StorePlugin* plugin_ = nullptr;
};

// One command of the sequence test, with the answer value it must give.
struct Step {
  const char* command;
  Json args;  // "rid" is added
  Json answer;
};

// The file already holds "other":[1] before create_store, so the new store starts from it. Keys,
// values and entries then come in key order (autostart, data, other).
TEST_F(StorePluginTest, EveryCommandOnOneStore) {
  write_bytes(file(), R"({"other":[1]})");
  // Resource ids are unsigned numbers; each step below reuses this one.
  const Json rid = create();
  ASSERT_TRUE(rid.is_number_unsigned());
  const std::vector<Step> steps = {
      {"get", {{"key", "data"}}, nullptr},
      {"get", {{"key", "other"}}, Json::parse("[1]")},
      {"set", {{"key", "data"}, {"value", "U2FsdGVkX1"}}, nullptr},
      {"set", {{"key", "autostart"}, {"value", true}}, nullptr},
      {"get", {{"key", "data"}}, "U2FsdGVkX1"},
      {"has", {{"key", "data"}}, true},
      {"has", {{"key", "nothing"}}, false},
      {"length", Json::object(), 3},
      {"keys", Json::object(), Json::parse(R"(["autostart","data","other"])")},
      {"values", Json::object(), Json::parse(R"([true,"U2FsdGVkX1",[1]])")},
      {"entries", Json::object(),
       Json::parse(R"([["autostart",true],["data","U2FsdGVkX1"],["other",[1]]])")},
      {"save", Json::object(), nullptr},
      {"delete", {{"key", "data"}}, true},
      {"delete", {{"key", "data"}}, false},
      {"load", Json::object(), nullptr},
      {"get", {{"key", "data"}}, "U2FsdGVkX1"},
      {"clear", Json::object(), nullptr},
      {"length", Json::object(), 0},
      {"set", {{"key", "a"}, {"value", nullptr}}, nullptr},
      {"has", {{"key", "a"}}, true},
      {"reset", Json::object(), nullptr},
      {"keys", Json::object(), Json::array()},
  };
  // Each step gets the rid added, must answer ok, and must give exactly the expected value.
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.command) + " " + step.args.dump());
    Json args = step.args;
    args["rid"] = rid;
    auto answer = store(step.command, args);
    EXPECT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value, step.answer);
  }
  // The file still holds what the one "save" step wrote. The deletes, clear, set and reset after
  // it leave the file unchanged.
  EXPECT_EQ(read_bytes(file()), R"({"autostart":true,"data":"U2FsdGVkX1","other":[1]})");
}

// depth nested empty arrays, e.g. deep_value(2) is "[[]]".
std::string deep_value(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_F(StorePluginTest, ArgumentErrors) {
  const Json rid = create();
  struct ErrorCase {
    const char* command;
    Json args;
    std::string error;  // exact, or a prefix ending in ": "
  };
  // Expected errors are either exact or a prefix ending in ": ". 4294967296 is 2^32, one more than
  // the largest 32-bit value, and is refused like -1 and 1.5. Values nested 512 deep are refused,
  // while 511 is still taken.
  const std::vector<ErrorCase> cases = {
      {"create_store", Json::object(), "invalid args `path` for command `create_store`: "},
      {"create_store", {{"path", 5}}, "invalid args `path` for command `create_store`: "},
      {"create_store", {{"path", "../store.bin"}}, "invalid store path \"../store.bin\""},
      {"create_store", {{"path", "/etc/passwd"}}, "invalid store path \"/etc/passwd\""},
      {"get", {{"key", "data"}}, "invalid args `rid` for command `get`: "},
      {"get",
       {{"rid", "1"}, {"key", "data"}},
       "invalid args `rid` for command `get`: expected a resource id, got string"},
      {"get",
       {{"rid", -1}, {"key", "data"}},
       "invalid args `rid` for command `get`: expected a resource id, got number"},
      {"get",
       {{"rid", 1.5}, {"key", "data"}},
       "invalid args `rid` for command `get`: expected a resource id, got number"},
      {"save",
       {{"rid", 4294967296}},
       "invalid args `rid` for command `save`: expected a resource id, got number"},
      {"get",
       {{"rid", Json::parse(deep_value(400))}, {"key", "data"}},
       "invalid args `rid` for command `get`: expected a resource id, got array"},
      {"get", {{"rid", 999}, {"key", "data"}}, "no store has the resource id 999"},
      {"get", {{"rid", rid}}, "invalid args `key` for command `get`: "},
      {"get", {{"rid", rid}, {"key", 7}}, "invalid args `key` for command `get`: "},
      {"set", {{"rid", rid}, {"key", "data"}}, "invalid args `value` for command `set`: "},
      {"set",
       {{"rid", rid}, {"key", "data"}, {"value", Json::parse(deep_value(512))}},
       "invalid args `value` for command `set`: nested deeper than 511 levels"},
      {"delete", {{"rid", rid}}, "invalid args `key` for command `delete`: "},
  };
  for (const auto& c : cases) {
    // Cut to 80 characters, because the deep values dump to hundreds of brackets.
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump().substr(0, 80));
    auto answer = store(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    ASSERT_TRUE(answer.value.is_string()) << answer.value;
    const auto text = answer.value.get<std::string>();
    // rfind(prefix, 0) == 0 means the text starts with the prefix; the detail after ": " may be
    // anything.
    if (c.error.ends_with(": ")) {
      EXPECT_EQ(text.rfind(c.error, 0), 0u) << text;
    } else {
      EXPECT_EQ(text, c.error);
    }
  }
  // None of the failing calls changed the map.
  EXPECT_EQ(store("length", {{"rid", rid}}).value, 0);
  // The deepest value the store takes is still saved and read back.
  const Json deepest = Json::parse(deep_value(511));
  EXPECT_TRUE(store("set", {{"rid", rid}, {"key", "d"}, {"value", deepest}}).ok);
  EXPECT_TRUE(store("save", {{"rid", rid}}).ok);
  // A registry of its own rather than the plugin's, so the 511-level value is checked as read from
  // store.bin on disk.
  EXPECT_EQ(StoreRegistry().open("store.bin", file().parent_path())->get("d"), deepest);
  // An unknown command is not taken at all: invoke returns false, and call gives nullopt.
  EXPECT_FALSE(call(*plugin_, "frobnicate", {{"rid", rid}}));
}

// The backend's handle (set-up, tray menu) and the page's resource reach the same map.
TEST_F(StorePluginTest, BackendAndPageShareOneMap) {
  // The backend's handle opens the file before the page creates its resources, and every handle
  // sees the old value.
  write_bytes(file(), R"({"data":"U2FsdGVkX1old"})");
  auto backend = open_store(*app_, "store.bin");
  const Json rid = create();
  const Json second = create();
  // Two create_store calls on one path give different resource ids, yet both reach the same map.
  EXPECT_NE(rid, second);
  EXPECT_EQ(backend->get("data"), Json("U2FsdGVkX1old"));

  backend->set("autostart", false);
  EXPECT_EQ(store("get", {{"rid", second}, {"key", "autostart"}}).value, false);
  EXPECT_TRUE(store("set", {{"rid", rid}, {"key", "data"}, {"value", "U2FsdGVkX1new"}}).ok);
  // The backend's save also writes the value the page set through rid.
  ASSERT_TRUE(backend->save().ok());
  EXPECT_EQ(read_bytes(file()), R"({"autostart":false,"data":"U2FsdGVkX1new"})");
  backend->set("autostart", true);
  EXPECT_TRUE(store("save", {{"rid", rid}}).ok);
  EXPECT_EQ(read_bytes(file()), R"({"autostart":true,"data":"U2FsdGVkX1new"})");
}

// With both variables unset, no data folder can be found. The map still works in memory, and only
// the saves fail, with the message checked below. Both ScopedEnvs restore the variables when the
// test ends.
TEST_F(StorePluginTest, WithoutADataFolderTheStoreWorksAndSavesFail) {
  ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv no_home("HOME", std::nullopt);
  auto backend = open_store(*app_, "nowhere.bin");
  backend->set("autostart", true);
  EXPECT_FALSE(backend->save().ok());
  const Json rid = create("nowhere.bin");
  EXPECT_EQ(store("get", {{"rid", rid}, {"key", "autostart"}}).value, true);
  auto saved = store("save", {{"rid", rid}});
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.value,
            "cannot determine the data folder: neither XDG_DATA_HOME nor HOME is an "
            "absolute path");
}

TEST_F(StorePluginTest, SetsReachThePageAsStoreChangeEvents) {
  auto* events = app_->module("event");
  auto listened =
      call(*events, "listen", {{"event", "store://change"}, {"handler", "__CHANNEL__:7"}});
  ASSERT_TRUE(listened && listened->ok) << (listened ? listened->value : Json());
  const Json rid = create();
  store("set", {{"rid", rid}, {"key", "data"}, {"value", "Ж"}});
  open_store(*app_, "store.bin")->set("autostart", false);
  store("delete", {{"rid", rid}, {"key", "data"}});
  // Runs the work posted to the fake engine, so any event delivery queued there is done before the
  // scripts are read.
  engine_->drain();

  std::vector<std::string> scripts;
  // Only the script text matters here, not the window label.
  for (const auto& [label, script] : engine_->scripts) scripts.push_back(script);
  auto has = [&](const std::string& text) {
    for (const auto& s : scripts) {
      if (s.find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(has(R"("payload":{"key":"data","path":"store.bin","value":"\u0416"})"));
  EXPECT_TRUE(has(R"("payload":{"key":"autostart","path":"store.bin","value":false})"));
  EXPECT_TRUE(has(R"("payload":{"key":"data","path":"store.bin","value":null})"));
  // Exactly one script per change, so create_store itself announces nothing.
  EXPECT_EQ(scripts.size(), 3u);
}

// Ten thousand saves at once, as a page in a loop could send them: all are answered, and they
// wait in the worker pool's queue instead of each taking a thread of its own.
TEST(StorePluginBurst, TenThousandSavesAtOnceAreAnsweredUnderTheThreadCap) {
  // Builds its own App without the fixture or the event module. The plugin is initialized but not
  // added as a module, so it is invoked directly.
  TempDir xdg;
  ScopedEnv xdg_env{"XDG_DATA_HOME", xdg.path().string()};
  framework::Context context;
  context.identifier = "com.veltor.discord";
  framework::App app(std::move(context), std::make_unique<testing::FakeEngine>(),
                     framework::App::Options{.min_workers = 2});
  auto plugin = make_store_plugin();
  ASSERT_TRUE(plugin->initialize(app, nullptr).ok());

  // Sends one command and hands back its reply so the caller can check answered(); the answer
  // value is thrown away.
  auto invoke = [&](const std::string& command, Json args) {
    auto reply = std::make_shared<framework::Reply>([](bool, Json) {});
    framework::Invoke call(app, command, std::move(args), reply);
    EXPECT_TRUE(plugin->invoke(command, call));
    return reply;
  };
  auto created = std::make_shared<Json>();
  auto create_reply = std::make_shared<framework::Reply>(
      [created](bool, Json value) { *created = std::move(value); });
  // create_store and set (below) are already answered when invoke returns, so no waiting is needed
  // before the saves.
  framework::Invoke create(app, "create_store", Json{{"path", "store.bin"}}, create_reply);
  ASSERT_TRUE(plugin->invoke("create_store", create));
  ASSERT_TRUE(create_reply->answered());
  ASSERT_TRUE(invoke("set", {{"rid", *created}, {"key", "data"}, {"value", "x"}})->answered());

  // Watches the process's thread count from here until stop(); before() is the count at the start.
  testing::ThreadPeak peak;
  std::vector<std::shared_ptr<framework::Reply>> saves;
  for (int i = 0; i < 10'000; ++i) saves.push_back(invoke("save", {{"rid", *created}}));
  // Polls every 10 ms for up to 300 seconds until all 10,000 replies are answered.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  auto all_answered = [&] {
    return std::all_of(saves.begin(), saves.end(), [](const auto& r) { return r->answered(); });
  };
  while (!all_answered() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::size_t most = peak.stop();
  EXPECT_TRUE(all_answered());
  // The peak may exceed the count before the saves by at most 1 + kMaxWorkers - 2 threads, far
  // below one thread per save.
  EXPECT_LE(most, peak.before() + 1 + framework::WorkerPool::kMaxWorkers - 2)
      << "threads before: " << peak.before();
  // Every save wrote the same map, so the file ends with only the one key set before the burst.
  EXPECT_EQ(read_bytes(xdg.path() / "com.veltor.discord" / "store.bin"), R"({"data":"x"})");
}

}  // namespace
}  // namespace veltor
