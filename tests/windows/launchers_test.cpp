// The launchers, the method stop and the scripts on real Win32 processes.
#include "checker/restart_discord.hpp"
#include "checker/run_cleaner.hpp"
#include "fucker/disable_method.hpp"
#include "fucker/fuck_discord.hpp"
#include "fucker/zapret_method.hpp"
#include "platform/spawn.hpp"
#include "windows_fixture.hpp"

namespace veltor::testing {
namespace {

// Runs the launchers against real processes from the install folder that WindowsLaunchTest sets
// up. zapret_method and fuck_discord must start the recording programs with exact arguments or a
// piped configuration, and must fail with their own messages when a program is missing.
// disable_method, restart_discord and run_cleaner must run their batch files through cmd.
// replace_script swaps a shipped batch file for one that writes a mark file, so a test can wait
// for that mark to see that cmd ran it.
class Launchers : public WindowsLaunchTest {
 protected:
  // A script in place of a shipped one that leaves a mark and the arguments cmd gave it.
  fs::path replace_script(const std::string& relative) {
    // The mark is named after the script's stem, for example remove_all_services.mark, in the
    // temporary folder, so two replaced scripts never share a mark.
    const fs::path mark = temp_.path() / (fs::path(relative).stem().native() + L".mark");
    // The %* writes every argument cmd passed on, and the mark path is quoted so a space in it
    // does not split it.
    write_text(resource(relative), "@echo off\r\necho ran %* > \"" + narrow(mark.native()) + "\"\r\n");
    return mark;
  }
};

TEST_F(Launchers, TheMainMethodGetsItsTwentyOneArgumentsExactly) {
  ASSERT_TRUE(zapret_method(app()).ok());
  auto recorded = wait_for_starts(1);
  ASSERT_EQ(recorded.size(), 1u);
  // Paths in the arguments are absolute and in the plain form, with no extended-length prefix. The
  // install folder holds a Cyrillic name with a space, which the check below confirms.
  const std::string main = narrow(fs::absolute(install_dir_).native()) + "\\resources\\main";
  const std::string list = main + "\\list-discord.txt";
  const std::vector<std::string> expected{
      "--wf-tcp=443-65535", "--wf-udp=443-65535", "--filter-udp=443", "--hostlist=" + list,
      "--dpi-desync=fake", "--dpi-desync-repeats=6",
      "--dpi-desync-fake-quic=" + main + "\\quic_initial_fake.bin", "--new",
      "--filter-udp=50000-65535", "--dpi-desync=fake", "--dpi-desync-any-protocol",
      "--dpi-desync-cutoff=d3", "--dpi-desync-repeats=6", "--new", "--filter-tcp=443",
      "--hostlist=" + list, "--dpi-desync=fake,split", "--dpi-desync-autottl=2",
      "--dpi-desync-repeats=6", "--dpi-desync-fooling=badseq",
      "--dpi-desync-fake-tls=" + main + "\\tls_clienthello_fake.bin",
  };
  // The list is compared whole, so order, count and repeats such as the two --new separators all
  // matter.
  EXPECT_EQ(recorded[0].args, expected);
  EXPECT_NE(main.find("Мои программы\\Veltor Discord"), std::string::npos);
  // Hidden: no console window; output on the null device (a character device).
  EXPECT_EQ(recorded[0].fields["console"], "0");
  EXPECT_EQ(recorded[0].fields["stdout_type"], std::to_string(FILE_TYPE_CHAR));
}

TEST_F(Launchers, AMissingProgramFailsWithItsMessage) {
  fs::remove(resource("resources/main/winws.exe"));
  auto result = zapret_method(app());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Failed to start zapret process");
  fs::remove(resource("resources/sing-box/win/sing-box.exe"));
  auto proxy = fuck_discord(app(), "u");
  ASSERT_FALSE(proxy.ok());
  EXPECT_EQ(proxy.error().message, "failed to start sing-box");
  // Neither failed launch may leave a recorded start.
  EXPECT_TRUE(starts().empty());
}

TEST_F(Launchers, TheProxyProgramReadsItsConfigurationFromThePipe) {
  ASSERT_TRUE(fuck_discord(app(), "3f1c2a9e-0000-4000-8000-00000000abcd").ok());
  auto recorded = wait_for_starts(1);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].args, (std::vector<std::string>{"run", "-c", "stdin"}));
  std::string input;
  // The recording program writes its input file only after reading standard input to its end, so
  // this polls until the launcher has closed the pipe.
  ASSERT_TRUE(eventually([&] { return !(input = read_standin_stdin(narrow_path(record_))).empty(); },
                         std::chrono::seconds(30)));
  auto config = Json::parse(input);
  // The identifier passed to fuck_discord must appear in the JSON text the program received.
  EXPECT_NE(input.find("3f1c2a9e-0000-4000-8000-00000000abcd"), std::string::npos);
  EXPECT_TRUE(config.is_object());
}

TEST_F(Launchers, TheStopEndsOneMethodProcessAndRunsTheCleanerThroughCmd) {
  const fs::path mark = replace_script("resources/main/utils/remove_all_services.bat");
  ASSERT_TRUE(zapret_method(app()).ok());
  auto recorded = wait_for_starts(1);
  ASSERT_EQ(recorded.size(), 1u);
  ASSERT_TRUE(process_alive(recorded[0].pid));
  // disable_method must have ended the process by the time it returns, because the alive check
  // right after it does not wait.
  ASSERT_TRUE(disable_method(app()).ok());
  EXPECT_FALSE(process_alive(recorded[0].pid));
  // The cleaner's mark is awaited rather than checked at once, because cmd runs the script on its
  // own.
  EXPECT_TRUE(eventually([&] { return read_text(mark).starts_with("ran"); }, std::chrono::seconds(30)));
}

TEST_F(Launchers, TheRestartScriptRunsThroughCmd) {
  const fs::path mark = replace_script("resources/main/utils/discord-restart.bat");
  ASSERT_TRUE(restart_discord(app()).ok());
  EXPECT_TRUE(eventually([&] { return read_text(mark).starts_with("ran"); }, std::chrono::seconds(30)));
}

TEST_F(Launchers, AMissingScriptStillStartsCmd) {
  fs::remove(resource("resources/main/utils/remove_all_services.bat"));
  // run_cleaner reports success once cmd starts, even though the batch file it is asked to run is
  // gone.
  EXPECT_TRUE(run_cleaner(app()).ok());
}

}  // namespace
}  // namespace veltor::testing
