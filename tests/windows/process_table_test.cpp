// The process table from a Toolhelp32 snapshot and the forced kill.
#include <set>

#include "fucker/kill_method_process.hpp"
#include "platform/spawn.hpp"
#include "windows_fixture.hpp"

namespace veltor::testing {
namespace {

// Checks the process table and the kills on copies of the recording program placed under chosen
// file names. process_snapshot and process_image_name find a process by its exact image name, and
// kill_process ends a pid only if its name still matches. kill_method_process ends one exactly
// named process per call, and stop_started_method ends the child its pinned handle refers to.
// start_named puts each copy in a numbered folder of its own so copies of one name can coexist,
// and waits for the copy's record so it is running before a test looks for it.
class ProcessTable : public WindowsLaunchTest {
 protected:
  // Starts a copy of the stand-in under the file name `name`, in a folder of its own, and waits
  // until it has written its record.
  platform::ProcessId start_named(const std::wstring& name) {
    const fs::path program = temp_.path() / L"named" / std::to_wstring(named_count_++) / name;
    fs::create_directories(program.parent_path());
    fs::copy_file(fs::path(VELTOR_STANDIN_WINWS), program);
    auto child = platform::spawn_hidden(program, {}, platform::StdinMode::Inherit, "never shown");
    EXPECT_TRUE(child.ok()) << narrow(name);
    // A failed spawn gives -1, which matches no recorded start, so the wait below fails as well
    // instead of the test going on with a real pid.
    const platform::ProcessId pid = child.ok() ? child->pid : -1;
    EXPECT_TRUE(eventually([&] {
      for (const auto& start : starts())
        if (start.pid == pid) return true;
      return false;
    }, std::chrono::seconds(30)));
    return pid;
  }

  // Collects every pid whose image name equals the given text exactly, as the snapshot reports it.
  static std::set<platform::ProcessId> named(const std::string& image_name) {
    std::set<platform::ProcessId> found;
    for (const auto& entry : platform::process_snapshot())
      if (entry.image_name == image_name) found.insert(entry.pid);
    return found;
  }

  int named_count_ = 0;
};

TEST_F(ProcessTable, FindsTheStandInByItsImageNameAndTheKillEndsIt) {
  const auto pid = start_named(L"winws.exe");
  EXPECT_TRUE(named("winws.exe").count(pid));
  EXPECT_EQ(platform::process_image_name(pid), "winws.exe");
  EXPECT_EQ(platform::kill_process(pid, "winws.exe"), platform::KillResult::Ended);
  EXPECT_FALSE(process_alive(pid));
  EXPECT_FALSE(named("winws.exe").count(pid));
  // Killing the same pid a second time reports Gone, not an error.
  EXPECT_EQ(platform::kill_process(pid, "winws.exe"), platform::KillResult::Gone);
}

TEST_F(ProcessTable, TheKillChecksTheNameAgain) {
  const auto pid = start_named(L"winws.exe");
  // The name is checked at the kill itself, so a pid whose image is not sing-box.exe is reported
  // Gone and left running.
  EXPECT_EQ(platform::kill_process(pid, "sing-box.exe"), platform::KillResult::Gone);
  EXPECT_TRUE(process_alive(pid));
}

TEST_F(ProcessTable, TheStopLeavesNamesThatDifferInCaseOrByASuffix) {
  std::vector<platform::ProcessId> lookalikes;
  // These differ from winws.exe by case, by a suffix, by a prefix or by a doubled extension, and
  // Sing-box.exe differs from sing-box.exe only by case.
  for (const wchar_t* name : {L"WinWS.exe", L"winws.exe2", L"xwinws.exe", L"winws.exe.exe", L"Sing-box.exe"}) {
    lookalikes.push_back(start_named(name));
  }
  const auto target = start_named(L"winws.exe");
  ::testing::internal::CaptureStdout();
  kill_method_process();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // Exactly one line is printed, for the target only. The second stop below finds nothing and
  // prints nothing.
  EXPECT_EQ(printed, "Found method process with PID " + std::to_string(target) + "\n");
  EXPECT_FALSE(process_alive(target));
  for (auto pid : lookalikes) EXPECT_TRUE(process_alive(pid)) << pid;
  ::testing::internal::CaptureStdout();
  kill_method_process();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(ProcessTable, OneStopEndsOneOfTwo) {
  std::set<platform::ProcessId> running{start_named(L"winws.exe"), start_named(L"sing-box.exe")};
  for (int round = 0; round < 2; ++round) {
    kill_method_process();
    std::size_t alive = 0;
    for (auto pid : running) alive += process_alive(pid);
    // Round 0 expects 1 alive and round 1 expects 0, so each call ends exactly one of the two.
    EXPECT_EQ(alive, 1u - round);
  }
}

TEST_F(ProcessTable, TheCheckersStopEndsExactlyThePinnedChild) {
  const auto other = start_named(L"winws.exe");
  auto child = platform::spawn_hidden(resource("resources/main/winws.exe"), {}, platform::StdinMode::Inherit, "x");
  ASSERT_TRUE(child.ok());
  // The pinned handle lets stop_started_method reach this child even while another winws.exe runs.
  ASSERT_TRUE(child->pinned.valid());
  ASSERT_TRUE(eventually([&] { return starts().size() >= 2; }, std::chrono::seconds(30)));
  ::testing::internal::CaptureStdout();
  stop_started_method(*child);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Found method process with PID " + std::to_string(child->pid) + "\n");
  EXPECT_FALSE(process_alive(child->pid));
  EXPECT_TRUE(process_alive(other));
}

}  // namespace
}  // namespace veltor::testing
