// zapret_method starting the real stand-in from a folder whose path has spaces and Cyrillic.
#include "fucker/zapret_method.hpp"
#include "launch_fixture.hpp"
#include "stand-ins/pid_namespace.hpp"

namespace veltor::testing {
namespace {

class ZapretMethod : public LaunchTest {};

// The expected list is built from the same resource folder the launcher uses, so the hostlist and
// both fake-packet paths must reach winws as single, unsplit arguments; the last assertion proves
// that folder really has spaces and Cyrillic in its path, without which this test would say
// nothing about quoting.
TEST_F(ZapretMethod, StartsWinwsWithTheTwentyOneArgumentsInOrder) {
  ASSERT_TRUE(zapret_method(app()).ok());
  auto recorded = wait_for_starts(1);
  ASSERT_EQ(recorded.size(), 1u);
  const std::string main = resource("resources/main").string();
  const std::string list = main + "/list-discord.txt";
  const std::vector<std::string> expected{
      "--wf-tcp=443-65535",
      "--wf-udp=443-65535",
      "--filter-udp=443",
      "--hostlist=" + list,
      "--dpi-desync=fake",
      "--dpi-desync-repeats=6",
      "--dpi-desync-fake-quic=" + main + "/quic_initial_fake.bin",
      "--new",
      "--filter-udp=50000-65535",
      "--dpi-desync=fake",
      "--dpi-desync-any-protocol",
      "--dpi-desync-cutoff=d3",
      "--dpi-desync-repeats=6",
      "--new",
      "--filter-tcp=443",
      "--hostlist=" + list,
      "--dpi-desync=fake,split",
      "--dpi-desync-autottl=2",
      "--dpi-desync-repeats=6",
      "--dpi-desync-fooling=badseq",
      "--dpi-desync-fake-tls=" + main + "/tls_clienthello_fake.bin",
  };
  EXPECT_EQ(recorded[0].args, expected);
  ASSERT_NE(main.find("Мои программы/Veltor Discord"), std::string::npos);
}

TEST_F(ZapretMethod, EveryCallStartsOneMoreProcess) {
  VELTOR_IN_OWN_PID_NAMESPACE();
  ASSERT_TRUE(zapret_method(app()).ok());
  ASSERT_TRUE(zapret_method(app()).ok());
  auto recorded = wait_for_starts(2);
  ASSERT_EQ(recorded.size(), 2u);
  // Two calls give two distinct processes that are both still running, so zapret_method neither
  // reuses nor replaces a process started by an earlier call.
  EXPECT_NE(recorded[0].pid, recorded[1].pid);
  for (const auto& start : recorded) {
    EXPECT_TRUE(process_running(start.pid));
    EXPECT_EQ(platform::process_image_name(start.pid), "winws.exe");
  }
}

TEST_F(ZapretMethod, AMissingProgramFailsWithItsMessageAndStartsNothing) {
  fs::remove(resource("resources/main/winws.exe"));
  auto result = zapret_method(app());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Failed to start zapret process");
  // Waits briefly so that a start made in error would have time to be recorded before the
  // emptiness check.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(starts().empty());
}

TEST_F(ZapretMethod, AMissingHostListStillStartsTheProgram) {
  fs::remove(resource("resources/main/list-discord.txt"));
  ASSERT_TRUE(zapret_method(app()).ok());
  auto recorded = wait_for_starts(1);
  ASSERT_EQ(recorded.size(), 1u);
  // Index 3 is the first --hostlist argument; it still names the removed file, so the launcher
  // passes the path on without checking that it exists.
  EXPECT_EQ(recorded[0].args.at(3),
            "--hostlist=" + resource("resources/main/list-discord.txt").string());
}

}  // namespace
}  // namespace veltor::testing
