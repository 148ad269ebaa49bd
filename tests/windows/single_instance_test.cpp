// The single-instance guard: named mutex, message window and WM_COPYDATA between copies.
#include <thread>

#include "platform/process_info.hpp"
#include "platform/spawn.hpp"
#include "platform/windows/instance_window.hpp"
#include "plugins/single_instance/single_instance_plugin.hpp"
#include "windows_fixture.hpp"

namespace veltor::testing {
namespace {

namespace win = platform::windows_detail;

// Runs this thread's message loop (the guard's window lives on it) until `done` holds.
bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  // Tests the single-instance guard built on a named mutex and a message window. first_copy
  // initializes the plugin in this process, so its window lives on the test thread, and pump_until
  // must dispatch that thread's messages while other programs run. The probe program reaches the
  // window by class and title alone, and instance_copy plays a whole later program that twenty
  // copies race with. Each copy writes to the file named by VELTOR_GUARD_RECORD, which
  // record_lines splits back into lines. exit_code reads a child's code without waiting.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

std::optional<DWORD> exit_code(const platform::Child& child) {
  DWORD code = 0;
  const HANDLE process = reinterpret_cast<HANDLE>(child.pinned.get());
  // A zero timeout makes this a poll: a child that is still running gives nullopt instead of
  // blocking.
  if (::WaitForSingleObject(process, 0) != WAIT_OBJECT_0 || !::GetExitCodeProcess(process, &code)) {
    return std::nullopt;
  }
  return code;
}

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test a guard of its own, so a leftover of another never answers.
    identifier_ = "com.veltor.discord.test-" + std::to_string(::GetCurrentProcessId());
    record_ = temp_.path() / L"guard-record";
    // Set in this process's environment so that spawned copies inherit the record path.
    _wputenv_s(L"VELTOR_GUARD_RECORD", record_.c_str());
  }

  std::unique_ptr<framework::App> first_copy() {
    framework::Context context;
    context.identifier = identifier_;
    auto app = std::make_unique<framework::App>(std::move(context), std::make_unique<FakeEngine>(),
                                                framework::App::Options{});
    auto plugin = make_single_instance_plugin(
        [this](framework::App&, std::vector<std::string> args, std::string cwd) {
          starts_.push_back({std::move(cwd), std::move(args)});
        });
    auto initialized = plugin->initialize(*app, nullptr);
    EXPECT_TRUE(initialized.ok()) << initialized.error().message;
    // The plugin is kept in the fixture so the guard stays claimed until on_exit is called.
    plugin_ = std::move(plugin);
    return app;
  }

  platform::Child start(const char* program, const std::vector<std::string>& args) {
    auto child = platform::spawn_hidden(fs::path(program), args, platform::StdinMode::Inherit, "x");
    EXPECT_TRUE(child.ok());
    // A failed spawn yields an empty Child, so the test goes on to its own failing checks.
    return child.ok() ? std::move(*child) : platform::Child{};
  }

  std::vector<std::string> record_lines() const {
    std::vector<std::string> lines;
    std::string text = read_text(record_), line;
    // A last line without a newline is dropped, so a half-written line is never counted.
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }

  struct Start {
    std::string cwd;
    std::vector<std::string> args;
  };

  TempFolder temp_;
  std::string identifier_;
  fs::path record_;
  std::unique_ptr<framework::Plugin> plugin_;
  std::vector<Start> starts_;
};

TEST_F(SingleInstance, AProgramThatOnlyFindsTheWindowAndSendsReachesTheGuard) {
  auto app = first_copy();
  const std::string cls = identifier_ + "-sic", title = identifier_ + "-siw";
  // Any other dwData is answered and ignored; 1542 carries the text, invalid UTF-8 repaired.
  auto other = start(VELTOR_GUARD_PROBE, {cls, title, "7", "C:\\x|ignored"});
  ASSERT_TRUE(pump_until([&] { return exit_code(other).has_value(); }));
  EXPECT_EQ(exit_code(other), 0u);
  EXPECT_TRUE(starts_.empty());
  // The text is the working directory followed by the arguments, separated by "|".
  auto probe = start(VELTOR_GUARD_PROBE, {cls, title, "1542", "C:\\work dir|prog.exe|a|b c"});
  ASSERT_TRUE(pump_until([&] { return exit_code(probe).has_value(); }));
  EXPECT_EQ(exit_code(probe), 0u);
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_EQ(starts_[0].cwd, "C:\\work dir");
  EXPECT_EQ(starts_[0].args, (std::vector<std::string>{"prog.exe", "a", "b c"}));
  plugin_->on_exit();
}

TEST_F(SingleInstance, ASecondCopyForwardsItsStartAndExitsZero) {
  auto app = first_copy();
  auto copy = start(VELTOR_INSTANCE_COPY, {identifier_, "one|two", "Мои программы"});
  ASSERT_TRUE(pump_until([&] { return exit_code(copy).has_value(); }));
  EXPECT_EQ(exit_code(copy), 0u);
  ASSERT_EQ(starts_.size(), 1u);
  // The copy inherits this process's working directory, so the forwarded directory equals it.
  EXPECT_EQ(starts_[0].cwd, platform::working_directory());
  // Five parts: the program path, the identifier, and the three remaining arguments once "one|two"
  // has been split in two.
  ASSERT_EQ(starts_[0].args.size(), 5u);
  EXPECT_NE(starts_[0].args[0].find("instance_copy.exe"), std::string::npos) << starts_[0].args[0];
  // Nothing is escaped: an argument holding "|" arrives as several.
  EXPECT_EQ(std::vector<std::string>(starts_[0].args.begin() + 1, starts_[0].args.end()),
            (std::vector<std::string>{identifier_, "one", "two", "Мои программы"}));
  // Once the guard is released, the next start is the first copy again.
  plugin_->on_exit();
  auto next = start(VELTOR_INSTANCE_COPY, {identifier_});
  ASSERT_TRUE(eventually([&] { return record_lines() == std::vector<std::string>{"first"}; },
                         std::chrono::seconds(30)));
  // A copy that is still running has become the first copy and sits in its message loop.
  EXPECT_FALSE(exit_code(next).has_value());
  platform::kill_pinned(next.pinned);
}

TEST_F(SingleInstance, TwentyAtOnceLeaveOneFirstCopy) {
  std::vector<platform::Child> copies;
  for (int i = 0; i < 20; ++i) copies.push_back(start(VELTOR_INSTANCE_COPY, {identifier_, std::to_string(i)}));
  auto ended = [&] {
    std::size_t n = 0;
    for (const auto& copy : copies) n += exit_code(copy).has_value();
    return n;
  };
  // Nineteen copies exit after forwarding, and one stays as the first copy until it is killed.
  ASSERT_TRUE(eventually([&] { return ended() == 19; }, std::chrono::seconds(60))) << ended();
  std::size_t firsts = 0, messages = 0;
  for (const auto& line : record_lines()) {
    firsts += line == "first";
    messages += line.starts_with("message ");
  }
  EXPECT_EQ(firsts, 1u);
  // Each of the nineteen forwards is received by the first copy and logged as one message line.
  EXPECT_EQ(messages, 19u);
  for (auto& copy : copies) {
    if (auto code = exit_code(copy)) {
      EXPECT_EQ(*code, 0u);
    } else {
      platform::kill_pinned(copy.pinned);
    }
  }
}

TEST_F(SingleInstance, AMutexHeldWithoutAWindowIsNeverASecondFullInstance) {
  // The mutex is created already owned, with no window behind it.
  HANDLE held = ::CreateMutexW(nullptr, TRUE, widen(identifier_ + "-sim").c_str());
  ASSERT_NE(held, nullptr);
  // Mutex ownership is a thread's: another thread sees it held.
  Result<win::InstanceClaim> waited = fail("not run");
  std::thread([&] {
    // With a 300 ms limit the claim gives up and reports that the holder shows no window.
    waited = win::claim_instance_window(identifier_, std::string("x\0", 2), {}, std::chrono::milliseconds(300));
  }).join();
  ASSERT_FALSE(waited.ok());
  EXPECT_NE(waited.error().message.find("shows no window"), std::string::npos);
  // A holder that lets go meanwhile hands over the guard: the waiting copy becomes the first.
  std::thread later([&] {
    waited = win::claim_instance_window(identifier_, std::string("x\0", 2), {}, std::chrono::seconds(30));
    if (waited.ok() && std::holds_alternative<std::unique_ptr<win::InstanceWindow>>(*waited)) {
      // The window is closed on the thread that claimed it, before that thread ends.
      std::get<std::unique_ptr<win::InstanceWindow>>(*waited)->close();
    }
  });
  // The sleep lets the waiting claim begin before the mutex is released, so the hand-over happens
  // during its wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::ReleaseMutex(held);
  ::CloseHandle(held);
  later.join();
  ASSERT_TRUE(waited.ok()) << waited.error().message;
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<win::InstanceWindow>>(*waited));
}

}  // namespace
}  // namespace veltor::testing
