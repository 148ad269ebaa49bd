// run_cleaner, disable_method and restart_discord with real scripts run by the interpreter.
#include <algorithm>

#include "checker/restart_discord.hpp"
#include "checker/run_cleaner.hpp"
#include "fucker/disable_method.hpp"
#include "launch_fixture.hpp"
#include "platform/spawn.hpp"
#include "stand-ins/pid_namespace.hpp"

namespace veltor::testing {
namespace {

class ScriptCommands : public LaunchTest {
 protected:
  // Puts a script in place of a shipped one; it appends a line to the marker file when it runs.
  fs::path replace_script(const std::string& relative, const std::string& extra = "") {
    // The marker is named after the script's stem, e.g. remove_all_services.sh writes
    // root_/remove_all_services.ran.
    fs::path marker = root_ / (fs::path(relative).stem().string() + ".ran");
    write_text(resource(relative),
               extra + "echo ran >> '" + marker.string() + "'\n");
    return marker;
  }

  // Each run appends one line, so the newline count is the number of runs.
  static std::size_t lines_in(const fs::path& file) {
    std::string text = read_text(file);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
};

TEST_F(ScriptCommands, RunCleanerStartsTheCleanerFromAPathWithSpaces) {
  fs::path marker = replace_script("resources/main/utils/remove_all_services.sh");
  ASSERT_TRUE(run_cleaner(app()).ok());
  EXPECT_TRUE(eventually([&] { return lines_in(marker) == 1; }));
}

TEST_F(ScriptCommands, AMissingScriptIsNotDetected) {
  fs::remove(resource("resources/main/utils/remove_all_services.sh"));
  fs::remove(resource("resources/main/utils/discord-restart.sh"));
  // A missing script is not treated as an error by either command.
  EXPECT_TRUE(run_cleaner(app()).ok());
  EXPECT_TRUE(restart_discord(app()).ok());
}

TEST_F(ScriptCommands, DisableMethodStopsOneMethodProcessPerCallAndAlwaysRunsTheCleaner) {
  VELTOR_IN_OWN_PID_NAMESPACE();
  fs::path marker = replace_script("resources/main/utils/remove_all_services.sh");
  pid_t first = start_and_wait(resource("resources/main/winws.exe"));
  pid_t second = start_and_wait(resource("resources/main/winws.exe"));
  auto found = [](pid_t pid) { return "Found method process with PID " + std::to_string(pid) + "\n"; };

  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(disable_method(app()).ok());
  std::string printed = ::testing::internal::GetCapturedStdout();
  // Either process may be stopped first; the printed PID decides which, and the other must still
  // run.
  ASSERT_TRUE(printed == found(first) || printed == found(second)) << printed;
  pid_t stopped = printed == found(first) ? first : second;
  pid_t other = stopped == first ? second : first;
  EXPECT_FALSE(process_running(stopped));
  EXPECT_TRUE(process_running(other));
  EXPECT_TRUE(eventually([&] { return lines_in(marker) == 1; }));

  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(disable_method(app()).ok());
  // The second call has only one method process left to find.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), found(other));
  EXPECT_FALSE(process_running(other));
  EXPECT_TRUE(eventually([&] { return lines_in(marker) == 2; }));

  // Nothing left to stop: nothing printed, and the cleaner still runs.
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(disable_method(app()).ok());
  // With no method process running nothing is printed, yet the marker still gains a line.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(eventually([&] { return lines_in(marker) == 3; }));
}

TEST_F(ScriptCommands, RestartDiscordAnswersBeforeTheScriptHasFinished) {
  fs::path go = root_ / "go";
  fs::path marker = replace_script(
      "resources/main/utils/discord-restart.sh",
      "while [ ! -e '" + go.string() + "' ]; do sleep 0.02; done\n");
  ASSERT_TRUE(restart_discord(app()).ok());
  // The script is still waiting for us: the command did not wait for it.
  EXPECT_EQ(lines_in(marker), 0u);
  write_text(go, "");
  EXPECT_TRUE(eventually([&] { return lines_in(marker) == 1; }));
}

}  // namespace
}  // namespace veltor::testing
