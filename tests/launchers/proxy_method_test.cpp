// The proxy configuration, its writer, and fuck_discord with the real stand-in proxy program.
#include <fcntl.h>

#include <atomic>
#include <pthread.h>

#include <csignal>
#include <sstream>
#include <thread>

#include "base/json.hpp"
#include "fucker/fuck_discord.hpp"
#include "fucker/proxy_config.hpp"
#include "fucker/write_config_to_stdin.hpp"
#include "launch_fixture.hpp"
#include "support/thread_peak.hpp"
#include "veltor/settings.hpp"

namespace veltor::testing {
namespace {

// The whole document for `uuid`, as the proxy program must receive it (order included).
std::string expected_config(const std::string& uuid_json) {
  // The @...@ marks are filled in below. @UUID@ has no quotes around it because the caller passes
  // ready JSON text, which lets each case decide how the string is written.
  std::string text = R"({
  "dns": {
    "servers": [
      {"tag": "dns_proxy", "address": "@PROXIED@", "address_resolver": "dns_resolver",
       "strategy": "ipv4_only", "detour": "proxy"},
      {"tag": "dns_direct", "address": "@DIRECT@", "address_resolver": "dns_resolver",
       "strategy": "ipv4_only", "detour": "direct"},
      {"tag": "dns_resolver", "address": "@PLAIN@", "detour": "direct"}
    ],
    "rules": [{"outbound": "any", "server": "dns_resolver"}],
    "final": "dns_direct"
  },
  "route": {
    "rules": [
      {"protocol": "dns", "outbound": "dns-out"},
      {"domain_keyword": ["discord"], "outbound": "proxy"},
      {"process_name": ["Discord.exe"], "outbound": "proxy"},
      {"ip_is_private": true, "outbound": "direct"}
    ],
    "final": "direct",
    "auto_detect_interface": true
  },
  "inbounds": [
    {"type": "tun", "tag": "tun-in", "interface_name": "sarno_tun",
     "inet4_address": "172.19.0.1/30", "inet6_address": "fdfe:dcba:9876::1/126", "mtu": 9000,
     "auto_route": true, "strict_route": true, "stack": "gvisor", "sniff": true,
     "sniff_override_destination": false}
  ],
  "outbounds": [
    {"type": "vmess", "tag": "proxy", "server": "@SERVER@", "server_port": 2057, "uuid": @UUID@},
    {"type": "direct", "tag": "direct"},
    {"type": "block", "tag": "block"},
    {"type": "dns", "tag": "dns-out"}
  ]
})";
  // put replaces only the first occurrence of a mark, and each mark appears once. If a mark were
  // absent, find would give npos and std::string::replace would throw std::out_of_range.
  auto put = [&](const std::string& mark, std::string_view value) {
    text.replace(text.find(mark), mark.size(), value);
  };
  // Settings values go in as they are, with no JSON escaping, so the expected text parses only
  // while they hold no quote or backslash.
  put("@PROXIED@", settings::proxy_resolver_url);
  put("@DIRECT@", settings::direct_resolver_url);
  put("@PLAIN@", settings::plain_resolver);
  put("@SERVER@", settings::proxy_server);
  put("@UUID@", uuid_json);
  return text;
}

// Compact text of a parsed document keeps member order and the JSON type of every value.
std::string canonical(const std::string& document) { return OrderedJson::parse(document).dump(); }

// Comparing canonical forms ignores whitespace and layout, but still fails on reordered members,
// changed JSON types, or added or missing members.
TEST(ProxyConfig, IsTheWholeDocumentMemberByMemberInOrder) {
  const std::string uuid = "3f2a9c1e-7b4d-4e8a-9f06-1c2d3e4f5a6b";
  // The uuid has nothing to escape, so wrapping it in quotes gives its JSON string text.
  EXPECT_EQ(canonical(proxy_config(uuid)), canonical(expected_config("\"" + uuid + "\"")));
}

TEST(ProxyConfig, TheUuidIsAlwaysOneJsonString) {
  // Each case pairs a raw uuid with JSON text that parses back to it. Because canonical() parses
  // and re-dumps, as_json need only be equivalent, not byte-identical, to what proxy_config
  // writes.
  struct Case {
    std::string uuid, as_json;
  } cases[] = {
      {"", R"("")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {R"(", "server": "evil)", R"("\", \"server\": \"evil")"},
      {"line\nbreak\x01", R"("line\nbreak\u0001")"},
      {"ключ", R"("ключ")"},
  };
  for (const auto& c : cases) {
    std::string text = proxy_config(c.uuid);
    EXPECT_EQ(canonical(text), canonical(expected_config(c.as_json))) << c.as_json;
    EXPECT_EQ(OrderedJson::parse(text)["outbounds"][0]["uuid"], c.uuid);
  }
}

// Each test ignores SIGPIPE, so a write to a pipe with no reader fails with EPIPE instead of
// ending the test process. TearDown puts back the previous disposition.
class WriteConfig : public ::testing::Test {
 protected:
  void SetUp() override { old_pipe_ = std::signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { std::signal(SIGPIPE, old_pipe_); }
  // O_CLOEXEC keeps both ends out of any child started meanwhile. Each end is owned by its
  // SystemHandle from here on.
  static std::pair<platform::SystemHandle, platform::SystemHandle> make_pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    return {platform::SystemHandle(fds[0]), platform::SystemHandle(fds[1])};
  }
  void (*old_pipe_)(int) = nullptr;
};

// One MiB exceeds Linux's default 64 KiB pipe buffer, so the writer must block and go on through
// many partial writes while the reader drains.
TEST_F(WriteConfig, WritesEveryByteBeyondThePipeBufferAndThenCloses) {
  auto [read_end, write_end] = make_pipe();
  std::string text(1 << 20, '\0');
  // A repeating alphabet makes a lost or doubled chunk show up as a mismatch at its offset.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  std::string received;
  // Only the reader touches received until join, so the comparison after join needs no lock.
  std::thread reader([&, fd = read_end.get()] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) received.append(buffer, n);
  });
  ::testing::internal::CaptureStderr();
  // write_end is moved in. If write_config_to_stdin did not close it, read would never return 0
  // and join would hang.
  write_config_to_stdin(std::move(write_end), text);
  reader.join();  // ends only at end of input: the pipe was closed
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(received, text);
}

void interrupt_handler(int) {}

TEST_F(WriteConfig, ContinuesAfterWritesThatSignalsCutShort) {
  // A signal caught during a blocking write to a full pipe ends the write early: with part of
  // the bytes taken, or with EINTR when none were. Either must be continued.
  struct sigaction action {}, old_action{};
  // Without SA_RESTART the kernel does not resume the interrupted write. The writer therefore sees
  // short counts or EINTR and must loop on them itself.
  action.sa_handler = interrupt_handler;  // no SA_RESTART
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &old_action), 0);

  auto [read_end, write_end] = make_pipe();
  std::string text(4 << 20, '\0');
  // Values run 0..250 and include zero bytes. Their period of 251 does not line up with the
  // 1024-byte reads, so a dropped or repeated block changes the bytes at its offset.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 % 251);
  std::string received;
  std::atomic<bool> done{false};
  // This is the test thread, which is the one that blocks inside write_config_to_stdin, so the
  // signals interrupt that write.
  pthread_t writer_thread = ::pthread_self();
  std::thread reader([&, fd = read_end.get()] {
    char buffer[1024];
    ssize_t n;
    int count = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
      received.append(buffer, n);
      // Every sixteenth read, that is 16 KiB drained, interrupts the writer. done stops the
      // signals once the write call has returned.
      if (++count % 16 == 0 && !done) ::pthread_kill(writer_thread, SIGUSR1);
    }
  });
  ::testing::internal::CaptureStderr();
  write_config_to_stdin(std::move(write_end), text);
  done = true;
  reader.join();
  ::sigaction(SIGUSR1, &old_action, nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // The size check gives a readable failure. The content check uses EXPECT_TRUE so a mismatch does
  // not print two 4 MiB strings.
  EXPECT_EQ(received.size(), text.size());
  EXPECT_TRUE(received == text) << "bytes lost or repeated";
}

TEST_F(WriteConfig, AGoneReaderGivesOneLineOnStandardError) {
  auto [read_end, write_end] = make_pipe();
  // Closing the only read end makes the first write fail with EPIPE. Expecting exactly one line
  // shows the writer reports once and stops, rather than retrying.
  read_end.reset();
  ::testing::internal::CaptureStderr();
  write_config_to_stdin(std::move(write_end), proxy_config("u"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to write to stdin: Broken pipe\n");
}

class FuckDiscord : public LaunchTest {
 protected:
  // The base fixture is set up first and torn down last, so SIGPIPE is ignored only inside the
  // launch environment.
  void SetUp() override {
    LaunchTest::SetUp();
    old_pipe_ = std::signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    std::signal(SIGPIPE, old_pipe_);
    LaunchTest::TearDown();
  }

  // The pipe behind descriptor 0 of `pid`, e.g. "pipe:[1234]".
  static std::string stdin_of(pid_t pid) {
    // With error_code, a process that has already gone yields an empty string instead of throwing.
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/0", ec).string();
  }
  static bool we_hold(const std::string& pipe) {
    // Both ends of a pipe link to the same "pipe:[inode]" text, so a match means this process
    // still holds some end of that pipe.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (fs::read_symlink(entry.path(), ec).string() == pipe) return true;
    }
    return false;
  }

  void (*old_pipe_)(int) = nullptr;
};

TEST_F(FuckDiscord, AnswersOnlyAfterTheWholeConfigurationIsWrittenAndThePipeClosed) {
  const std::string uuid = "3f2a9c1e-7b4d-4e8a-9f06-1c2d3e4f5a6b";
  std::string pipe;
  // The callback gets the proxy program's pid while its stdin pipe is still open, and it records
  // that pipe's identity.
  auto result = fuck_discord(app(), uuid, [&](pid_t pid) {
    pipe = stdin_of(pid);
    // Holding the writer back shows whether the command waits for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });
  ASSERT_TRUE(result.ok()) << result.error().message;
  // rfind with position 0 is a prefix test.
  ASSERT_EQ(pipe.rfind("pipe:", 0), 0u) << pipe;
  // Had fuck_discord answered before the writer closed its end, that descriptor would still be
  // listed under /proc/self/fd.
  EXPECT_FALSE(we_hold(pipe)) << "the command answered while the writer still held the pipe";

  auto recorded = wait_for_starts(1);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].args, (std::vector<std::string>{"run", "-c", "stdin"}));
  ASSERT_TRUE(eventually([&] { return !read_standin_stdin(record_).empty(); }));
  EXPECT_EQ(read_standin_stdin(record_), proxy_config(uuid));
  // fuck_discord does not wait for the proxy program or stop it.
  EXPECT_TRUE(process_running(recorded[0].pid)) << "the proxy program runs on";
}

TEST_F(FuckDiscord, AnEmptyUuidStillStartsTheProgram) {
  ASSERT_TRUE(fuck_discord(app(), "").ok());
  ASSERT_TRUE(eventually([&] { return !read_standin_stdin(record_).empty(); }));
  // An empty uuid still yields a parseable document whose uuid is the empty string.
  EXPECT_EQ(OrderedJson::parse(read_standin_stdin(record_))["outbounds"][0]["uuid"], "");
}

TEST_F(FuckDiscord, AMissingProgramFailsWithItsMessageAndWritesNothing) {
  // With the executable gone the start fails, so neither the writer callback nor any recorded
  // start should happen.
  fs::remove(resource("resources/sing-box/win/sing-box.exe"));
  bool writer_ran = false;
  auto result = fuck_discord(app(), "u", [&](pid_t) { writer_ran = true; });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "failed to start sing-box");
  EXPECT_FALSE(writer_ran);
  EXPECT_TRUE(starts().empty());
}

TEST_F(FuckDiscord, AProgramThatHasGoneGivesOneWriteFailureAndStillSucceeds) {
  put_program(VELTOR_STANDIN_SINGBOX_EXITS, "resources/sing-box/win/sing-box.exe");
  ::testing::internal::CaptureStderr();
  auto result = fuck_discord(app(), "u", [](pid_t pid) {
    // Its end of the pipe is closed once it has exited.
    EXPECT_TRUE(eventually([&] { return !process_running(pid); }));
  });
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(printed, "Failed to write to stdin: Broken pipe\n");
}

// Two hundred calls at once, each waiting for its writer task: with the pool at its cap, a
// waiting body runs its own writer, so none waits for a free worker and all are answered.
TEST_F(FuckDiscord, TwoHundredCallsAtOnceAreAnsweredUnderTheThreadCap) {
  constexpr int kCalls = 200;
  // The first start brings up the child reaper's thread, which is not the pool's.
  ASSERT_TRUE(fuck_discord(app(), "u").ok());
  std::atomic<int> ended{0}, succeeded{0};
  ThreadPeak peak;
  for (int i = 0; i < kCalls; ++i) {
    // The tasks capture the counters by reference. They outlive the loop because the test waits
    // below until every task has ended.
    app().runtime().spawn([this, &ended, &succeeded] {
      if (fuck_discord(app(), "u").ok()) ++succeeded;
      ++ended;
    });
  }
  EXPECT_TRUE(eventually([&] { return ended == kCalls; }, std::chrono::seconds(120)));
  const std::size_t most = peak.stop();
  EXPECT_EQ(succeeded, kCalls);
  // The process may grow only by the pool's headroom above min_workers, plus one thread, over the
  // count seen before the calls.
  EXPECT_LE(most, peak.before() + 1 + framework::WorkerPool::kMaxWorkers -
                      app().runtime().min_workers())
      << "threads before: " << peak.before();
  // kCalls + 1 starts: the warm-up call plus one per task.
  EXPECT_EQ(wait_for_starts(kCalls + 1).size(), std::size_t{kCalls + 1});
}

}  // namespace
}  // namespace veltor::testing
