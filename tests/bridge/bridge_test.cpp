// The bridge's key, wire format and answer delivery.
#include <atomic>
#include <future>
#include <regex>

#include "base/json_parse.hpp"
#include "bridge_fixture.hpp"
#include "framework/channel.hpp"
#include "framework/spawn_call.hpp"
#include "support/thread_peak.hpp"

namespace veltor::testing {
namespace {

class BridgeTest : public BridgeFixture {
 protected:
  // A module whose commands answer from elsewhere, to see how answers travel.
  struct Probe : framework::Plugin {
    std::string_view name() const override { return "probe"; }
    bool invoke(std::string_view command, framework::Invoke& invoke) override {
      if (command == "from_thread") {
        std::thread([reply = invoke.reply()] { reply->resolve("late"); }).detach();
      } else if (command == "twice") {
        invoke.resolve(1);
        invoke.resolve(2);
        invoke.reject("3");
      } else if (command == "drop_on_thread") {
        // Never answered; the last holder of the reply lets go on a worker thread.
        std::thread([reply = invoke.reply()]() mutable { reply.reset(); }).join();
      } else if (command == "throws") {
        throw std::runtime_error("module fault");
      } else if (command == "throws_other") {
        throw 42;
      } else {
        return false;
      }
      return true;
    }
  };

  void SetUp() override {
    BridgeFixture::SetUp();
    grant_probe();
  }

  // The probe module granted like any plug-in: a copy of the capability plus its keys.
  void grant_probe() {
    auto base = app_->context().authority;
    build([&](framework::Context& c) {
      framework::acl::Resolved resolved{base->allowed(), base->denied()};
      auto entry = base->allowed().begin()->second;
      for (auto cmd : {"from_thread", "twice", "drop_on_thread", "throws", "throws_other"}) {
        resolved.allowed[framework::acl::command_key("probe", cmd)] = entry;
      }
      c.authority = std::make_shared<framework::acl::Authority>(std::move(resolved));
    });
    app_->add_module(std::make_unique<Probe>());
  }
};

TEST_F(BridgeTest, KeyIsLongRandomAndPlacedOnlyInsideTheStartScript) {
  const std::string& key = app_->bridge().key();
  EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{64}"))) << key;
  framework::App other(framework::Context{}, std::make_unique<FakeEngine>(), {});
  EXPECT_NE(other.bridge().key(), key);
  auto script = app_->bridge().init_script();
  EXPECT_NE(script.find("const key = '" + key + "'"), std::string::npos);
  EXPECT_NE(script.find("window.webkit.messageHandlers"), std::string::npos);
  EXPECT_NE(script.find(framework::kChannelFetchCommand), std::string::npos);
}

TEST_F(BridgeTest, MessagesWithoutTheKeyGetNoAnswerAndChangeNothing) {
  const std::string& key = app_->bridge().key();
  const std::string other_key(key.rbegin(), key.rend());
  const Json hide = {{"label", "main"}};
  const std::string bodies[] = {
      message(other_key, "plugin:window|hide", hide).dump(),
      message(key.substr(1), "plugin:window|hide", hide).dump(),
      message("", "plugin:window|hide", hide).dump(),
      Json{{"cmd", "plugin:window|hide"}, {"payload", hide}}.dump(),
      Json{{"key", 5}, {"cmd", "plugin:window|hide"}}.dump(),
      Json::array({key, "plugin:window|hide"}).dump(),
      "not json",
      "",
      "null",
  };
  for (const auto& body : bodies) {
    auto outcome = post(body);
    engine_->drain();
    EXPECT_FALSE(outcome.answered()) << body;
    EXPECT_TRUE(outcome.record->destroyed) << body;
  }
  EXPECT_TRUE(engine_->fake_window("main")->is_visible());
  EXPECT_FALSE(engine_->fake_window("main")->is_minimized());
}

TEST_F(BridgeTest, MalformedCallsWithTheKeyAreAnswered) {
  const std::string& key = app_->bridge().key();
  const std::string bodies[] = {
      Json{{"key", key}}.dump(),
      Json{{"key", key}, {"cmd", 3}}.dump(),
      Json{{"key", key}, {"cmd", "x"}, {"bytes", "abc"}}.dump(),
      Json{{"key", key}, {"cmd", "x"}, {"bytes", {1, 256}}}.dump(),
      Json{{"key", key}, {"cmd", "x"}, {"bytes", {1, -1}}}.dump(),
  };
  for (const auto& body : bodies) {
    auto outcome = post(body);
    settle(outcome);
    EXPECT_EQ(outcome.error(), "malformed IPC message") << body;
  }
}

// The page's JSON.stringify writes a string cut in the middle of an emoji with a lone
// surrogate escape; such a call is read with U+FFFD in its place and answered once.
TEST_F(BridgeTest, LoneSurrogatesAreReadAsReplacementCharacters) {
  app_->set_invoke_handler([](framework::Invoke& invoke) {
    if (invoke.command() != "echo") return false;
    invoke.resolve(std::get<Json>(invoke.body()));
    return true;
  });
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string cmd;   // as the page's JSON text writes it
    std::string text;  // the argument, likewise
    bool ok;
    Json answer;  // the echoed argument, or the error
  };
  const std::vector<Case> cases = {
      {"echo", R"(a\ud800b)", true, "a" + fffd + "b"},
      {"echo", R"(\udc00)", true, fffd},
      {"echo", R"(cut \uD83D)", true, "cut " + fffd},
      {"echo", R"(\ude00\ud83d)", true, fffd + fffd},
      {"echo", R"(\ud83d\ud83d\ude00)", true, fffd + "\xF0\x9F\x98\x80"},
      {"echo", R"(\ud83d\ude00 whole)", true, "\xF0\x9F\x98\x80 whole"},
      {"echo", R"(\\ud800 is text)", true, "\\ud800 is text"},
      {"echo", R"(\u00e9\n\"\ud800)", true, "\xC3\xA9\n\"" + fffd},
      {R"(echo\ud800)", "x", false, "Command echo" + fffd + " not found"},
      {R"(plugin:window|hide\udfff)", "x", false,
       "Command plugin:window|hide" + fffd + " not allowed by ACL"},
  };
  for (const auto& c : cases) {
    const std::string body = R"({"key":")" + app_->bridge().key() + R"(","cmd":")" + c.cmd +
                             R"(","payload":{"text":")" + c.text + R"("}})";
    auto outcome = post(body);
    settle(outcome);
    ASSERT_TRUE(outcome.answered()) << body;
    EXPECT_EQ(outcome.record->answers, 1) << body;
    EXPECT_EQ(outcome.ok(), c.ok) << body;
    if (c.ok) {
      EXPECT_EQ(outcome.value(), Json({{"text", c.answer}})) << body;
    } else {
      EXPECT_EQ(outcome.error(), c.answer) << body;
    }
  }
  // A lone surrogate does not stand in for the key: a wrong one still gets no answer.
  auto stranger = post(R"({"key":"\ud800","cmd":"echo","payload":{}})");
  engine_->drain();
  EXPECT_FALSE(stranger.answered());
}

// Arguments as deep as the bound reach their command; deeper ones, however deep, are answered
// with an error before any command sees them, and only for a message with the key.
TEST_F(BridgeTest, ArgumentsNestedDeeperThanTheBoundAreAnsweredWithAnError) {
  int delivered = 0;
  app_->set_invoke_handler([&delivered](framework::Invoke& invoke) {
    if (invoke.command() != "echo") return false;
    ++delivered;
    invoke.resolve(std::get<Json>(invoke.body()));
    return true;
  });
  const auto nested = [](int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  const auto body = [&](const std::string& key, const std::string& payload) {
    return R"({"key":")" + key + R"(","cmd":"echo","payload":)" + payload + "}";
  };
  struct Case {
    std::string payload;
    bool ok;
  };
  const std::vector<Case> cases = {
      {nested(511), true},
      {nested(512), true},
      {nested(513), false},
      {R"({"value":)" + nested(512) + "}", false},
      {nested(100000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload.substr(0, 12) + " " + std::to_string(c.payload.size()));
    const int before = delivered;
    auto outcome = post(body(app_->bridge().key(), c.payload));
    settle(outcome);
    ASSERT_TRUE(outcome.answered());
    EXPECT_EQ(outcome.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(json_depth(outcome.value()), json_depth(Json::parse(c.payload)));
      EXPECT_EQ(delivered, before + 1);
    } else {
      EXPECT_EQ(outcome.error(), "the arguments of echo are nested deeper than 512 levels");
      EXPECT_EQ(delivered, before);
    }
  }
  auto stranger = post(body("not-the-key", nested(100000)));
  engine_->drain();
  EXPECT_FALSE(stranger.answered());
}

TEST_F(BridgeTest, AnswersReachTheSinkOnceAndOnlyOnTheMainThread) {
  auto late = call("plugin:probe|from_thread");
  EXPECT_TRUE(late.ok());
  EXPECT_EQ(late.value(), "late");
  EXPECT_TRUE(late.record->answered_on_main);

  auto twice = call("plugin:probe|twice");
  EXPECT_EQ(twice.record->answers, 1);
  EXPECT_EQ(twice.value(), 1);

  // An answer is posted even when the call is answered on the main thread at once.
  auto now = post(message(app_->bridge().key(), "plugin:app|name", {}).dump());
  EXPECT_FALSE(now.answered());
  engine_->drain();
  EXPECT_TRUE(now.ok());

  auto dropped = post(message(app_->bridge().key(), "plugin:probe|drop_on_thread", {}).dump());
  engine_->drain();
  EXPECT_FALSE(dropped.answered());
  EXPECT_TRUE(dropped.record->destroyed);
  EXPECT_TRUE(dropped.record->destroyed_on_main);

  auto faulty = call("plugin:probe|throws");
  EXPECT_EQ(faulty.error(), "module fault");
  auto odd = call("plugin:probe|throws_other");
  EXPECT_EQ(odd.error(), "command plugin:probe|throws_other failed");
}

// A body on the pool is answered whatever it throws, and only once.
TEST_F(BridgeTest, PoolBodiesAreAnsweredOnceWhateverTheyThrow) {
  struct Odd {};
  struct Case {
    std::string cmd;
    std::function<void(const framework::Invoke&)> body;
    bool ok;
    Json answer;
  };
  const std::vector<Case> cases = {
      {"std_exception", [](const auto&) { throw std::runtime_error("broken"); }, false,
       "broken"},
      {"number", [](const auto&) { throw 7; }, false, "command number failed"},
      {"struct", [](const auto&) { throw Odd{}; }, false, "command struct failed"},
      {"text", [](const auto&) { throw "raw text"; }, false, "command text failed"},
      {"answers_then_throws",
       [](const framework::Invoke& call) {
         call.resolve(1);
         throw Odd{};
       },
       true, 1},
  };
  app_->set_invoke_handler([&](framework::Invoke& invoke) {
    for (const auto& c : cases) {
      if (invoke.command() == c.cmd) {
        framework::spawn_call(invoke, c.body);
        return true;
      }
    }
    return false;
  });
  for (const auto& c : cases) {
    auto outcome = call(c.cmd);
    ASSERT_TRUE(outcome.answered()) << c.cmd;
    EXPECT_EQ(outcome.record->answers, 1) << c.cmd;
    EXPECT_EQ(outcome.ok(), c.ok) << c.cmd;
    EXPECT_EQ(c.ok ? outcome.value() : outcome.error(), c.answer) << c.cmd;
  }
}

TEST_F(BridgeTest, ErrorValuesAndAnswersTravelAsJsonUnchanged) {
  app_->set_invoke_handler([](framework::Invoke& invoke) {
    if (invoke.command() == "echo") {
      invoke.resolve(std::get<Json>(invoke.body()));
      return true;
    }
    if (invoke.command() == "refuse") {
      invoke.reject("fixed message \"quoted\" – с кириллицей");
      return true;
    }
    return false;
  });
  Json args = {{"a", {1, 2.5, nullptr, true}}, {"b", "</script>\u2028"}};
  EXPECT_EQ(call("echo", args).value(), args);
  EXPECT_EQ(call("refuse").error(), "fixed message \"quoted\" – с кириллицей");
}

TEST_F(BridgeTest, BytesPayloadReachesTheCommandAsBytes) {
  std::vector<std::uint8_t> seen;
  app_->set_invoke_handler([&](framework::Invoke& invoke) {
    if (const auto* bytes = std::get_if<framework::Bytes>(&invoke.body())) seen = *bytes;
    invoke.resolve(nullptr);
    return true;
  });
  auto outcome = post(Json{{"key", app_->bridge().key()}, {"cmd", "x"}, {"bytes", {0, 7, 255}}}.dump());
  settle(outcome);
  EXPECT_TRUE(outcome.ok());
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{0, 7, 255}));
}

// Channel deliveries as scripts for the page's internals: (channel, index, inline message or
// a fetch notice).
struct Delivery {
  std::uint64_t channel;
  std::uint64_t index;
  std::optional<Json> message;  // none: the page is told to fetch it
};

std::vector<Delivery> deliveries(const FakeEngine& engine) {
  std::vector<Delivery> out;
  std::regex inline_re(R"(^window\.__VELTOR_INTERNALS__\.channelMessage\((\d+),(\d+),(.*)\)$)");
  std::regex fetch_re(R"(^window\.__VELTOR_INTERNALS__\.channelFetch\((\d+),(\d+)\)$)");
  for (const auto& [label, script] : engine.scripts) {
    std::smatch m;
    if (std::regex_match(script, m, inline_re)) {
      out.push_back({std::stoull(m[1]), std::stoull(m[2]), Json::parse(m[3].str())});
    } else if (std::regex_match(script, m, fetch_re)) {
      out.push_back({std::stoull(m[1]), std::stoull(m[2]), std::nullopt});
    }
  }
  return out;
}

TEST_F(BridgeTest, ChannelMessagesAreNumberedInSendingOrderAndLargeOnesFetchedOnce) {
  framework::Channel channel(*app_, "main", 41);
  std::atomic<int> sent{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        channel.send({{"thread", t}, {"i", i}});
        ++sent;
      }
    });
  }
  for (auto& s : senders) s.join();
  std::string big(framework::Channel::kInlineLimit + 10, 'x');
  channel.send({{"event", "Finished"}, {"data", big}});
  engine_->drain();

  auto got = deliveries(*engine_);
  ASSERT_EQ(got.size(), 101u);
  std::set<std::uint64_t> indices;
  std::map<int, int> last_per_thread;
  for (const auto& d : got) {
    EXPECT_EQ(d.channel, 41u);
    indices.insert(d.index);
  }
  EXPECT_EQ(indices.size(), 101u);
  EXPECT_EQ(*indices.rbegin(), 100u);
  // Per sender, a later message has a later index.
  std::vector<Delivery> by_index(got.begin(), got.end());
  std::sort(by_index.begin(), by_index.end(),
            [](const Delivery& a, const Delivery& b) { return a.index < b.index; });
  for (const auto& d : by_index) {
    if (!d.message) continue;
    int t = (*d.message)["thread"], i = (*d.message)["i"];
    if (last_per_thread.count(t)) {
      EXPECT_GT(i, last_per_thread[t]);
    }
    last_per_thread[t] = i;
  }
  ASSERT_FALSE(by_index.back().message.has_value());

  // The fetch command passes without the check, from any window, but only with the key.
  Json where = {{"id", 41}, {"index", 100}};
  auto wrong_key = post(message("nope", std::string(framework::kChannelFetchCommand), where).dump());
  engine_->drain();
  EXPECT_FALSE(wrong_key.answered());
  auto fetched = call(std::string(framework::kChannelFetchCommand), where, "other");
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched.value()["data"], big);
  EXPECT_EQ(call(std::string(framework::kChannelFetchCommand), where).error(),
            "channel message not found");
}

TEST_F(BridgeTest, ChannelArgumentsAreRecognisedAndOthersRefused) {
  struct Case {
    Json handler;
    bool ok;
  };
  const Case cases[] = {
      {"__CHANNEL__:12", true},  {"__CHANNEL__:", false},  {"__CHANNEL__:1x", false},
      {"__CHANNEL__:-1", false}, {"channel:1", false},     {12, false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    auto outcome = call("plugin:event|listen", {{"event", "e"}, {"handler", c.handler}});
    EXPECT_EQ(outcome.ok(), c.ok) << c.handler.dump() << " " << outcome.error();
  }
}

TEST_F(BridgeTest, EventsReachTheirListenersInOrderUntilUnlistened) {
  auto listened = call("plugin:event|listen", {{"event", "download"}, {"handler", "__CHANNEL__:7"}});
  ASSERT_TRUE(listened.ok()) << listened.error();
  auto event_id = listened.value();
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "other"}, {"handler", "__CHANNEL__:8"}}).ok());

  std::thread([&] { app_->emit("download", {{"n", 1}}); }).join();
  EXPECT_TRUE(call("plugin:event|emit", {{"event", "download"}, {"payload", 2}}).ok());
  EXPECT_TRUE(call("plugin:event|emit_to", {{"target", "main"}, {"event", "download"}}).ok());
  EXPECT_TRUE(call("plugin:event|emit_to",
                   {{"target", "elsewhere"}, {"event", "download"}, {"payload", 4}}).ok());
  EXPECT_TRUE(call("plugin:event|unlisten", {{"event", "download"}, {"eventId", event_id}}).ok());
  app_->emit("download", 5);
  engine_->drain();

  auto got = deliveries(*engine_);
  ASSERT_EQ(got.size(), 3u);
  for (std::uint64_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].channel, 7u);
    EXPECT_EQ(got[i].index, i);
    EXPECT_EQ((*got[i].message)["event"], "download");
    EXPECT_EQ((*got[i].message)["id"], event_id);
  }
  EXPECT_EQ((*got[0].message)["payload"], Json({{"n", 1}}));
  EXPECT_EQ((*got[1].message)["payload"], 2);
  EXPECT_EQ((*got[2].message)["payload"], nullptr);
}

// Posts from other threads return only once the main thread has run and let go of the posted
// work: the poster then outlives it, the widest window for what the two share.
class HandOverEngine : public FakeEngine {
 public:
  void post(std::function<void()> fn) override {
    if (on_main_thread()) return FakeEngine::post(std::move(fn));
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    FakeEngine::post([fn = std::move(fn), done]() mutable {
      fn();
      fn = nullptr;
      done->set_value();
    });
    finished.wait();
  }
};

TEST(BridgeReplies, AReplyLetGoOnAWorkerIsReleasedOnTheMainThread) {
  auto owned = std::make_unique<HandOverEngine>();
  HandOverEngine* engine = owned.get();
  framework::App app(framework::Context{}, std::move(owned), {});
  std::promise<void> go;
  std::shared_future<void> released_by_page = go.get_future().share();
  std::thread holder;
  std::atomic<bool> holder_done{false};
  app.set_invoke_handler([&](framework::Invoke& invoke) {
    // The last holder of an unanswered reply lets go on a thread of its own.
    holder = std::thread([reply = invoke.reply(), released_by_page, &holder_done]() mutable {
      released_by_page.wait();
      reply.reset();
      holder_done = true;
    });
    return true;
  });
  auto record = std::make_shared<SinkRecord>();
  app.bridge().on_page_message(
      {"main", "app://localhost",
       Json{{"key", app.bridge().key()}, {"cmd", "keep"}, {"payload", Json::object()}}.dump()},
      std::make_unique<RecordingSink>(record, *engine));
  go.set_value();
  while (!holder_done) {
    engine->drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  holder.join();
  engine->drain();
  EXPECT_FALSE(record->envelope.has_value());
  EXPECT_TRUE(record->destroyed);
  EXPECT_TRUE(record->destroyed_on_main);
}

// A body that waits for another task of the pool (as a launcher waits for its writer) must
// not starve it, even when every minimum worker is busy doing the same.
TEST(WorkerPool, BodiesWaitingForOtherTasksDoNotDeadlockTwoWorkers) {
  framework::WorkerPool pool(2);
  std::vector<framework::WorkerPool::Task<int>> outer;
  for (int i = 0; i < 4; ++i) {
    outer.push_back(pool.run([&pool, i] {
      auto inner = pool.run([i] { return i * 10; });
      return inner.get() + 1;
    }));
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(outer[i].get(), i * 10 + 1);
}

// A burst far beyond the cap: every body blocks a while and waits for a task of its own (two
// levels deep), yet all end, and the process never holds more threads than the cap allows.
TEST(WorkerPool, ABurstIsQueuedUnderTheCapAndEveryBodyEnds) {
  framework::WorkerPool pool(2);
  ThreadPeak peak;
  constexpr int kBodies = 3000;
  std::atomic<int> ended{0};
  std::mutex one_lock;  // every body queues on the same lock, as saves of one store do
  for (int i = 0; i < kBodies; ++i) {
    pool.spawn([&pool, &ended, &one_lock, i] {
      auto inner = pool.run([&pool, i] {
        auto innermost = pool.run([i] { return i; });
        return innermost.get();
      });
      {
        std::lock_guard lock(one_lock);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      if (inner.get() == i) ++ended;
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (ended < kBodies && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(ended, kBodies);
  // The watcher is the one thread of the test's own; the pool's first two were there before.
  const std::size_t most = peak.stop();
  EXPECT_LE(most, peak.before() + 1 + framework::WorkerPool::kMaxWorkers - 2)
      << "threads before: " << peak.before();
}

}  // namespace
}  // namespace veltor::testing
