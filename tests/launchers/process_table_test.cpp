// The process table and the method stop, each in a PID namespace of its own so that only the
// processes a test starts are there to find and to kill.
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <thread>

#include "fucker/kill_method_process.hpp"
#include "launch_fixture.hpp"
#include "platform/spawn.hpp"
#include "stand-ins/pid_namespace.hpp"

extern char** environ;

namespace veltor::testing {
namespace {

class ProcessTable : public LaunchTest {
 protected:
  // Runs kill_method_process and gives what it printed.
  static std::string stop_one() {
    ::testing::internal::CaptureStdout();
    kill_method_process();
    return ::testing::internal::GetCapturedStdout();
  }

  static std::string found_line(pid_t pid) {
    return "Found method process with PID " + std::to_string(pid) + "\n";
  }
};

TEST_F(ProcessTable, NamesEachProcessByItsExecutablesWholeFileName) {
  VELTOR_IN_OWN_PID_NAMESPACE();
  const std::vector<std::string> names{"winws.exe", "sing-box.exe", "WINWS.EXE",
                                       "a-name-longer-than-fifteen.exe", "имя с пробелом"};
  std::map<pid_t, std::string> expected;
  for (const auto& name : names) expected[start_named(name)] = name;
  std::map<pid_t, std::string> seen;
  for (const auto& process : platform::process_snapshot())
    if (expected.count(process.pid)) seen[process.pid] = process.image_name;
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(platform::process_image_name(::getpid()), "test_launchers");
}

TEST_F(ProcessTable, KillProcessHitsOnlyTheNamedProcessAndWaitsForItsEnd) {
  VELTOR_IN_OWN_PID_NAMESPACE();
  pid_t lookalike = start_named("xwinws.exe");
  EXPECT_EQ(platform::kill_process(lookalike, "winws.exe"), platform::KillResult::Gone);
  EXPECT_TRUE(process_running(lookalike));

  pid_t target = start_named("winws.exe");
  EXPECT_EQ(platform::kill_process(target, "winws.exe"), platform::KillResult::Ended);
  EXPECT_FALSE(process_running(target)) << "still running when the kill returned";
  // Gone by now (or soon reaped): a second kill finds nothing and fails quietly.
  ASSERT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(target)); }));
  EXPECT_EQ(platform::kill_process(target, "winws.exe"), platform::KillResult::Gone);
}

TEST_F(ProcessTable, StopLeavesProcessesWithSimilarNamesAlone) {
  VELTOR_IN_OWN_PID_NAMESPACE();
  std::vector<pid_t> lookalikes;
  for (const char* name : {"WINWS.EXE", "winws.exe2", "xwinws.exe", "Sing-box.exe", "winws",
                           "sing-box.exe.bak"})
    lookalikes.push_back(start_named(name));
  EXPECT_EQ(stop_one(), "");
  for (pid_t pid : lookalikes) EXPECT_TRUE(process_running(pid)) << pid;
}

TEST_F(ProcessTable, EachStopEndsExactlyOneMethodProcessOfEitherKind) {
  VELTOR_IN_OWN_PID_NAMESPACE();
  pid_t lookalike = start_named("winws.exe2");
  std::set<pid_t> running{start_named("winws.exe"), start_named("winws.exe"),
                          start_named("sing-box.exe")};
  while (!running.empty()) {
    std::string printed = stop_one();
    pid_t stopped = -1;
    for (pid_t pid : running)
      if (printed == found_line(pid)) stopped = pid;
    ASSERT_NE(stopped, -1) << "printed: " << printed;
    EXPECT_FALSE(process_running(stopped)) << "still running when the stop returned";
    running.erase(stopped);
    for (pid_t pid : running) EXPECT_TRUE(process_running(pid)) << "more than one stopped";
  }
  EXPECT_EQ(stop_one(), "");
  EXPECT_TRUE(process_running(lookalike));
}

// Runs `body` on a thread of its own as user nobody (the change of user is the thread's alone:
// raw system calls, not the C library's, which would change every thread).
void as_nobody(const std::function<void()>& body) {
  std::thread([&] {
    constexpr long nobody = 65534;
    ASSERT_EQ(::syscall(SYS_setresgid, nobody, nobody, nobody), 0);
    ASSERT_EQ(::syscall(SYS_setresuid, nobody, nobody, nobody), 0);
    body();
  }).join();
}

// The table lists every user's processes: root's winws.exe comes first, its kill is refused,
// and the stop goes on to the user's own; a stop that finds only refusals stops nothing.
TEST_F(ProcessTable, ARefusedKillGoesOnToTheNextMethodProcess) {
  VELTOR_IN_OWN_PID_NAMESPACE();
  const pid_t roots = start_named("winws.exe");
  // A copy that user nobody may run, where that user can reach it.
  ASSERT_EQ(::chmod(root_.c_str(), 0711), 0);
  const fs::path program = root_ / "nobody" / "winws.exe";
  fs::create_directories(program.parent_path());
  fs::copy_file(VELTOR_STANDIN_WINWS, program);
  pid_t users = -1;
  std::string printed;
  as_nobody([&] {
    auto child = platform::spawn_hidden(program, {}, platform::StdinMode::Inherit, "not started");
    ASSERT_TRUE(child.ok());
    users = child->pid;
    ASSERT_TRUE(eventually([&] { return platform::process_image_name(users) == "winws.exe"; }));
    ASSERT_LT(roots, users) << "root's process must come first in the table";
    printed = stop_one();
    EXPECT_FALSE(process_running(users)) << "the user's own method is still running";
    EXPECT_EQ(stop_one(), found_line(roots)) << "tried root's, and nothing else is left";
  });
  EXPECT_EQ(printed, found_line(roots) + found_line(users));
  EXPECT_TRUE(process_running(roots));
}

TEST_F(ProcessTable, AnEndedProcessNotYetCollectedIsNoMethodProcess) {
  VELTOR_IN_OWN_PID_NAMESPACE();
  // Started past the reaper and never waited for, so it stays behind as a zombie.
  fs::path program = root_ / "ended" / "winws.exe";
  fs::create_directories(program.parent_path());
  fs::copy_file(VELTOR_STANDIN_SINGBOX_EXITS, program);
  pid_t ended;
  std::string program_text = program.string();
  char* argv[] = {program_text.data(), nullptr};
  ASSERT_EQ(::posix_spawn(&ended, program_text.c_str(), nullptr, nullptr, argv, environ), 0);
  ASSERT_TRUE(eventually([&] { return !process_running(ended); }));
  pid_t live = start_named("winws.exe");

  EXPECT_EQ(stop_one(), found_line(live));
  EXPECT_FALSE(process_running(live));
  EXPECT_EQ(stop_one(), "");
  for (const auto& process : platform::process_snapshot()) EXPECT_NE(process.pid, ended);
  ::waitpid(ended, nullptr, 0);
}

}  // namespace
}  // namespace veltor::testing
