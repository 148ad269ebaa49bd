// spawn_hidden with real child processes: what the child gets, and that none is left a zombie.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "launch_fixture.hpp"
#include "platform/spawn.hpp"

// Used only to hand the test's environment to posix_spawn below.
extern char** environ;

namespace veltor::testing {
namespace {

using platform::spawn_hidden;
using platform::StdinMode;

class SpawnHidden : public LaunchTest {};

TEST_F(SpawnHidden, PassesEachArgumentWholeAndStartsTheChildClean) {
  // What the child must not inherit: an ignored SIGPIPE, a blocked signal, a descriptor
  // opened without close-on-exec.
  auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
  // SIGUSR1 is blocked in the calling thread; the child must start with an empty blocked mask
  // anyway.
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);
  // This is opened without O_CLOEXEC, so only spawn_hidden's own closing keeps it out of the
  // child.
  int leaked = ::open("/dev/null", O_RDONLY);

  // Spaces, Cyrillic, an empty string, quotes, a tab and shell metacharacters must arrive
  // unchanged, which shows no shell splits or expands them.
  const std::vector<std::string> args{"with space", "Папка с пробелами/файл.txt", "",
                                      "--opt=\"quoted\" 'single'", "tab\there", "$HOME;*"};
  auto child = spawn_hidden(resource("resources/main/winws.exe"), args, StdinMode::Inherit,
                            "never shown");

  ::close(leaked);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  std::signal(SIGPIPE, old_pipe);

  ASSERT_TRUE(child.ok()) << child.error().message;
  // Inherit mode makes no pipe, so the handle is empty.
  EXPECT_FALSE(child->stdin_pipe.valid());
  auto recorded = wait_for_starts(1);
  ASSERT_EQ(recorded.size(), 1u);
  const auto& start = recorded[0];
  EXPECT_EQ(start.pid, child->pid);
  EXPECT_EQ(start.args, args);
  EXPECT_EQ(start.fields.at("session_leader"), "1");
  // Signals 32 and 33 are the C library's own: a program cannot reset them, and the library
  // leaves them ignored in a child it starts, which is harmless to the child.
  const unsigned long long libc_internal = (1ull << 31) | (1ull << 32);
  auto bits = [&](const char* key) {
    // The masks are parsed as hexadecimal. Bit n-1 stands for signal n, so clearing bits 31 and 32
    // drops signals 32 and 33.
    return std::stoull(start.fields.at(key), nullptr, 16) & ~libc_internal;
  };
  EXPECT_EQ(bits("signals_ignored"), 0u) << start.fields.at("signals_ignored");
  EXPECT_EQ(bits("signals_blocked"), 0u) << start.fields.at("signals_blocked");
  // Only descriptors 0, 1 and 2 are open in the child, with output and errors sent to /dev/null.
  EXPECT_EQ(start.fields.at("open_fds"), "0 1 2");
  EXPECT_EQ(start.fields.at("stdout"), "/dev/null");
  EXPECT_EQ(start.fields.at("stderr"), "/dev/null");
}

TEST_F(SpawnHidden, PipeModeHandsOverTheWritingEndOfTheChildsInput) {
  auto child = spawn_hidden(resource("resources/sing-box/win/sing-box.exe"), {"run"},
                            StdinMode::Pipe, "never shown");
  ASSERT_TRUE(child.ok()) << child.error().message;
  ASSERT_TRUE(child->stdin_pipe.valid());
  // The parent's write end is close-on-exec, so later children cannot hold it and keep this
  // child's input from ending.
  EXPECT_NE(::fcntl(child->stdin_pipe.get(), F_GETFD) & FD_CLOEXEC, 0);
  const std::string text = "{\"a\":1}\n";
  ASSERT_EQ(::write(child->stdin_pipe.get(), text.data(), text.size()),
            static_cast<ssize_t>(text.size()));
  child->stdin_pipe.reset();
  ASSERT_TRUE(eventually([&] { return !read_standin_stdin(record_).empty(); }));
  EXPECT_EQ(read_standin_stdin(record_), text);
  // The child itself does not hold the pipe's write end.
  EXPECT_EQ(wait_for_starts(1)[0].fields.at("open_fds"), "0 1 2");
}

TEST_F(SpawnHidden, AFailedStartEndsWithTheCallersMessage) {
  // An absolute path that is missing and a bare name not on PATH must both fail with the caller's
  // message.
  for (const fs::path& program : {resource("resources/main/missing.exe"),
                                 fs::path("veltor-no-such-program-on-path")}) {
    auto child = spawn_hidden(program, {}, StdinMode::Pipe, "Failed to start zapret process");
    ASSERT_FALSE(child.ok()) << program;
    EXPECT_EQ(child.error().message, "Failed to start zapret process");
  }
  EXPECT_TRUE(starts().empty());
}

TEST_F(SpawnHidden, FindsABareNameOnThePath) {
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  std::string path = resource("resources/main").string() + ":" + old_path;
  ::setenv("PATH", path.c_str(), 1);
  auto child = spawn_hidden("winws.exe", {"--x"}, StdinMode::Inherit, "never shown");
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(child.ok()) << child.error().message;
  EXPECT_EQ(wait_for_starts(1)[0].args, std::vector<std::string>{"--x"});
}

bool proc_entry_exists(pid_t pid) { return fs::exists("/proc/" + std::to_string(pid)); }

TEST_F(SpawnHidden, ReapsItsOwnChildrenAndNoOtherOnes) {
  std::vector<pid_t> pids;
  // /bin/true exits at once, so each /proc entry disappears only once spawn_hidden's side has
  // reaped that child; the children alternate between both stdin modes.
  for (int i = 0; i < 200; ++i) {
    auto child = spawn_hidden("/bin/true", {}, i % 2 ? StdinMode::Pipe : StdinMode::Inherit,
                              "never shown");
    ASSERT_TRUE(child.ok());
    pids.push_back(child->pid);
  }
  EXPECT_TRUE(eventually([&] {
    for (pid_t pid : pids)
      if (proc_entry_exists(pid)) return false;
    return true;
  })) << "a child started by spawn_hidden stayed a zombie";

  // A child that someone else started (as the web engine does) keeps its status for its owner.
  pid_t other;
  char arg0[] = "true";
  char* argv[] = {arg0, nullptr};
  // This child is started directly, not through spawn_hidden.
  ASSERT_EQ(::posix_spawn(&other, "/bin/true", nullptr, nullptr, argv, environ), 0);
  ASSERT_TRUE(spawn_hidden("/bin/true", {}, StdinMode::Inherit, "never shown").ok());
  ASSERT_TRUE(eventually([&] { return !process_running(other); }));
  // The pause gives spawn_hidden's reaping time to act. waitpid must still collect this child
  // itself and see its exit status 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int status = -1;
  EXPECT_EQ(::waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace veltor::testing
