// The plug-in on the fake engine: the second copies' messages come in through the engine's
// post queue, which the test drains as the event loop would, with real second copies (the
// probe program) on the other end.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "base/json.hpp"
#include "guard_fixture.hpp"
#include "platform/linux/instance_server.hpp"
#include "plugins/single_instance/single_instance_plugin.hpp"
#include "support/fake_engine.hpp"

namespace veltor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstancePluginTest : public GuardFixture {
 protected:
  void SetUp() override {
    GuardFixture::SetUp();
    ::setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
  }

  std::unique_ptr<framework::App> make_app() {
    framework::Context context;
    context.identifier = identifier;
    auto engine = std::make_unique<FakeEngine>();
    engine_ = engine.get();
    framework::App::Options options;
    options.min_workers = 1;
    return std::make_unique<framework::App>(std::move(context), std::move(engine), options);
  }

  // Runs what has been posted, as the event loop would, until `done`.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      engine_->drain();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
  }

  static bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }

  int connect_raw() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  }

  FakeEngine* engine_ = nullptr;
};

struct Call {
  std::vector<std::string> args;
  std::string cwd;
  bool second_still_waiting = false;
  bool on_main_thread = false;
};

TEST_F(SingleInstancePluginTest, FirstCopyHandsEachStartToTheMainThreadBeforeAnswering) {
  auto app = make_app();
  std::vector<Call> calls;
  std::unique_ptr<ProbeProcess> second;
  auto plugin = make_single_instance_plugin(
      [&](framework::App&, std::vector<std::string> args, std::string cwd) {
        // Had the answer gone out already, the second copy would say so at once.
        const bool waiting = second && !second->line(300ms).has_value();
        calls.push_back({std::move(args), std::move(cwd), waiting, engine_->on_main_thread()});
      });
  EXPECT_EQ(plugin->name(), "single-instance");
  ASSERT_TRUE(plugin->initialize(*app, Json()));

  // A client that connects and says nothing must not hold up the one that follows.
  const int silent = connect_raw();
  second = std::make_unique<ProbeProcess>(GUARD_PROBE, probe_options("serve", {"x|y"}));
  ASSERT_TRUE(pump_until([&] { return !calls.empty(); }));
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{GUARD_PROBE, identifier, "serve", "x", "y"}));
  EXPECT_EQ(calls[0].cwd, fs::current_path().string());
  EXPECT_TRUE(calls[0].second_still_waiting) << "answered before the callback ran";
  EXPECT_TRUE(calls[0].on_main_thread);
  EXPECT_EQ(second->line(), "second");
  EXPECT_EQ(second->wait(), 0);

  // The listener stops with the application: the socket goes, and the client still silent
  // is let go at once, as nothing reads it any more.
  plugin->on_exit();
  EXPECT_FALSE(fs::exists(socket_path));
  char byte = 1;
  EXPECT_TRUE(readable(silent));
  EXPECT_EQ(::recv(silent, &byte, 1, MSG_DONTWAIT), 0);
  EXPECT_EQ(calls.size(), 1u);
  ::close(silent);
}

// A start taken in just before the copy began to end would be answered by a copy on its way
// out, and no copy would run: it goes unanswered and waits until this copy has ended.
TEST_F(SingleInstancePluginTest, ACopyThatHasBegunToEndAnswersNoStart) {
  auto app = make_app();
  int calls = 0;
  auto plugin = make_single_instance_plugin(
      [&](framework::App&, std::vector<std::string>, std::string) { ++calls; });
  ASSERT_TRUE(plugin->initialize(*app, Json()));
  ProbeProcess second(GUARD_PROBE, probe_options("serve"));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (engine_->pending() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(engine_->pending(), 1u) << "the start never reached the main thread's queue";

  plugin->on_exit_begun();
  EXPECT_FALSE(fs::exists(socket_path)) << "still listening";
  engine_->drain();
  EXPECT_EQ(calls, 0);
  // The lock goes with the process, here with the plug-in: only then does the start run.
  plugin.reset();
  EXPECT_EQ(second.line(), "first");
}

TEST_F(SingleInstancePluginTest, SilentAndOversizedClientsAreDroppedUnanswered) {
  auto app = make_app();
  int calls = 0;
  auto plugin = make_single_instance_plugin(
      [&](framework::App&, std::vector<std::string>, std::string) { ++calls; });
  ASSERT_TRUE(plugin->initialize(*app, Json()));

  // More silent clients than may wait at once: the oldest is let go.
  std::vector<int> silent;
  for (std::size_t i = 0; i <= platform::InstanceServer::kMaxPending; ++i) {
    silent.push_back(connect_raw());
  }
  ASSERT_TRUE(pump_until([&] { return readable(silent[0]); }));
  char byte = 0;
  EXPECT_EQ(::recv(silent[0], &byte, 1, MSG_DONTWAIT), 0);
  EXPECT_EQ(::recv(silent[1], &byte, 1, MSG_DONTWAIT), -1) << "a newer client was dropped";

  // A message that never ends within the size bound.
  const int big = connect_raw();
  std::thread writer([big] {
    const std::string chunk(64 * 1024, 'a');
    while (::send(big, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
    }
  });
  const bool dropped = pump_until([&] { return readable(big); });
  ::shutdown(big, SHUT_WR);  // frees the writer when the bound did not hold
  writer.join();
  EXPECT_TRUE(dropped);
  EXPECT_LE(::recv(big, &byte, 1, MSG_DONTWAIT), 0);
  EXPECT_EQ(calls, 0);
  ::close(big);
  for (int fd : silent) ::close(fd);
}

TEST_F(SingleInstancePluginTest, BurstOfStartsIsAnsweredInFull) {
  auto app = make_app();
  int calls = 0;
  auto plugin = make_single_instance_plugin(
      [&](framework::App&, std::vector<std::string>, std::string) { ++calls; });
  ASSERT_TRUE(plugin->initialize(*app, Json()));

  // Many more starts than may wait at once, all in before the event loop gets to them: those
  // handed on and waiting for the main thread do not count against that bound.
  std::vector<int> clients;
  const std::string message("/|/p\0", 5);
  for (int i = 0; i < 100; ++i) {
    clients.push_back(connect_raw());
    ASSERT_EQ(::send(clients.back(), message.data(), message.size(), MSG_NOSIGNAL), 5);
  }
  ASSERT_TRUE(pump_until([&] { return calls == 100; }));
  for (int fd : clients) {
    char byte = 0;
    EXPECT_EQ(::recv(fd, &byte, 1, MSG_DONTWAIT), 1);
    ::close(fd);
  }
}

TEST_F(SingleInstancePluginTest, SecondCopyForwardsAndEndsWithExitCodeZero) {
  ProbeProcess first(GUARD_PROBE, probe_options("serve"));
  ASSERT_EQ(first.line(), "first");
  EXPECT_EXIT(
      {
        auto app = make_app();
        auto plugin = make_single_instance_plugin(
            [](framework::App&, std::vector<std::string>, std::string) {});
        auto result = plugin->initialize(*app, Json());
        std::fprintf(stderr, "initialize returned: %s\n",
                     result ? "ok" : result.error().message.c_str());
        std::exit(7);
      },
      ::testing::ExitedWithCode(0), "");
  const auto line = first.line();
  ASSERT_TRUE(line && line->rfind("message ", 0) == 0);
  EXPECT_EQ(Json::parse(line->substr(8))["cwd"], fs::current_path().string());
}

}  // namespace
}  // namespace veltor::testing
