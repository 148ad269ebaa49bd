// start_checker end to end: the stand-in winws.exe, the real probe against the compiled probe
// sites (resolved to a loopback HTTPS server in a private network), the stop and the cleaner.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "checker/start_checker.hpp"
#include "checker_world.hpp"

namespace veltor {
namespace {

using testing::CheckerWorld;

// Cached on first use. The domains come from settings::probe_sites through probe_domain, so first
// and last follow that list's order.
const std::string& first_site() {
  static const std::string site = testing::probe_domains().front();
  return site;
}
const std::string& last_site() {
  static const std::string site = testing::probe_domains().back();
  return site;
}

Result<bool> check(CheckerWorld& world, const Json& config) {
  return start_checker(config, world.app());
}

TEST(StartChecker, PassingConfigurationAnswersTrueAndKeepsRunning) {
  VELTOR_IN_TEST_NETWORK();
  CheckerWorld world;
  // A winws.exe started before the check, as a user's own method would be. The check must leave it
  // running.
  const pid_t earlier = world.start_other_method();
  // The hostlist value given here is not kept. It is expected to be replaced with the resource
  // list-discord.txt.
  const Json config = {{"name", "candidate"},
                       {"args", {"--unblock=" + first_site(), "--hostlist=custom.txt",
                                 "--unblock=" + last_site()}}};
  // Kept so the test can show the check works on its own copy of the arguments.
  const Json original = config;

  auto answer = check(world, config);
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_TRUE(*answer);

  const auto starts = world.starts();
  // Two starts: the earlier method and the one the check launched, which is starts[1].
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].args,
            (std::vector<std::string>{
                "--unblock=" + first_site(),
                "--hostlist=" + world.resource("resources/main/list-discord.txt").string(),
                "--unblock=" + last_site()}));
  EXPECT_EQ(config, original) << "the caller's configuration is not touched";
  // Both run: nothing is stopped before a start, and a pass stops nothing.
  const auto running = world.running_winws();
  EXPECT_EQ(running.size(), 2u);
  EXPECT_NE(std::find(running.begin(), running.end(), earlier), running.end());
  EXPECT_FALSE(world.cleaner_ran());
}

// Only the first site is unblocked, so the last site gets the block page. The check answers false,
// leaves no winws.exe running and runs the cleaner.
TEST(StartChecker, LastSiteFailingAnswersFalseAfterStopAndCleaner) {
  VELTOR_IN_TEST_NETWORK();
  CheckerWorld world;
  ::testing::internal::CaptureStdout();
  auto answer = check(world, {{"args", {"--unblock=" + first_site()}}});
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_FALSE(*answer);

  const auto starts = world.starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_NE(printed.find("Found method process with PID " + std::to_string(starts[0].pid)),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("DEBUG: Trying to connect to https://" + first_site() + "..."),
            std::string::npos);
  EXPECT_NE(printed.find("DEBUG: Detected block page content"), std::string::npos);
  EXPECT_TRUE(world.running_winws().empty());
  // Polled with eventually rather than checked once, since the cleaner's mark may appear after the
  // answer.
  EXPECT_TRUE(testing::eventually([&] { return world.cleaner_ran(); }));
}

// The first site is refused and the last passes, and the answer is true. Each site is requested
// once, so the server sees 2 requests.
TEST(StartChecker, FirstSiteFailingLastPassingAnswersTrue) {
  VELTOR_IN_TEST_NETWORK();
  CheckerWorld world;
  ::testing::internal::CaptureStdout();
  auto answer = check(world, {{"args", {"--unblock=" + last_site()}}});
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_TRUE(*answer);
  EXPECT_NE(printed.find("DEBUG: Detected block page content"), std::string::npos)
      << "the first site was refused";
  EXPECT_EQ(world.running_winws().size(), 1u);
  EXPECT_FALSE(world.cleaner_ran());
  EXPECT_EQ(world.server().requests().size(), 2u);
}

// Values of `args` that are not an array, and a null configuration, start nothing; the probes
// then judge the network as it is.
TEST(StartChecker, ArgsNotAnArrayStartNothingAndProbeTheNetwork) {
  VELTOR_IN_TEST_NETWORK();
  CheckerWorld world;
  world.open(first_site());
  world.open(last_site());
  const Json configs[] = {
      Json::object({{"name", "no args"}}),
      Json::object({{"args", "--unblock=" + last_site()}}),
      Json::object({{"args", Json::object({{"0", "--wf-tcp=443"}})}}),
      Json(nullptr),
  };
  for (const Json& config : configs) {
    auto answer = check(world, config);
    ASSERT_TRUE(answer.ok()) << config.dump();
    EXPECT_TRUE(*answer) << config.dump();
  }
  // Four configurations with two probes each give 8 requests, and no winws.exe is started.
  EXPECT_TRUE(world.starts().empty());
  EXPECT_EQ(world.server().requests().size(), 8u);
}

TEST(StartChecker, ArgsNotAnArrayOnAFailingNetworkStopNothingAndClean) {
  VELTOR_IN_TEST_NETWORK();
  CheckerWorld world;
  const pid_t other = world.start_other_method();
  // A string args starts nothing, and the blocked network makes the check fail. The cleaner still
  // runs, but the earlier method is not stopped.
  auto answer = check(world, {{"args", "--unblock=" + last_site()}});
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_FALSE(*answer);
  EXPECT_EQ(world.starts().size(), 1u) << "nothing was started by the check";
  EXPECT_EQ(world.running_winws(), std::vector<pid_t>{other})
      << "the check stopped a method it did not start";
  EXPECT_TRUE(testing::eventually([&] { return world.cleaner_ran(); }));
}

// A failed check stops the process it started and no other: not a method left running from
// before (which comes first in the process table), nor that of a check running beside it.
TEST(StartChecker, FailedChecksStopOnlyTheirOwnProgram) {
  VELTOR_IN_TEST_NETWORK();
  CheckerWorld world;
  // Put in the process table first. A check that stopped the first winws.exe it found would hit
  // this one.
  const pid_t leftover = world.start_other_method();
  auto failing = [&](int n) {
    return check(world, {{"args", {"--candidate-" + std::to_string(n)}}});
  };
  // Two at once, then one alone.
  auto first = std::async(std::launch::async, failing, 1);
  // Two failing checks run at the same time, then a third runs alone. Each must stop only its own
  // start.
  auto second = std::async(std::launch::async, failing, 2);
  for (auto* answer : {&first, &second}) {
    auto got = answer->get();
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_FALSE(*got);
  }
  auto third = failing(3);
  ASSERT_TRUE(third.ok()) << third.error().message;
  EXPECT_FALSE(*third);

  // Four starts: the leftover plus one per check. Afterwards only the leftover is running.
  EXPECT_EQ(world.starts().size(), 4u);
  EXPECT_EQ(world.running_winws(), std::vector<pid_t>{leftover});
  EXPECT_TRUE(testing::eventually([&] { return world.cleaner_ran(); }));
}

// Some other JSON value than an object or null is answered like a configuration without args.
TEST(StartChecker, ConfigurationThatIsNotAnObjectIsAnswered) {
  VELTOR_IN_TEST_NETWORK();
  CheckerWorld world;
  world.open(first_site());
  world.open(last_site());
  // An array, a string, a number and a boolean are each answered as if no args were given: true on
  // the open network, with nothing started.
  const Json configs[] = {Json::array({"--unblock=x", 1}), Json("args"), Json(42), Json(false)};
  for (const Json& config : configs) {
    auto answer = check(world, config);
    ASSERT_TRUE(answer.ok()) << config.dump();
    EXPECT_TRUE(*answer) << config.dump();
  }
  EXPECT_TRUE(world.starts().empty());
}

TEST(StartChecker, EmptyArgsStartWinwsWithoutArguments) {
  VELTOR_IN_TEST_NETWORK();
  CheckerWorld world;
  // An empty array still launches winws.exe, with no arguments. On the blocked network the check
  // then fails and stops it.
  auto answer = check(world, {{"args", Json::array()}});
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_FALSE(*answer);
  const auto starts = world.starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_TRUE(starts[0].args.empty());
  EXPECT_TRUE(world.running_winws().empty());
}

TEST(StartChecker, NonStringItemsAreSkipped) {
  VELTOR_IN_TEST_NETWORK();
  CheckerWorld world;
  // Numbers, booleans, null, objects and arrays in args are dropped. The two strings are passed in
  // their original order.
  const Json config = {{"args", Json::parse(R"(["--unblock=)" + first_site() +
                                            R"(", 5, true, null, {"a": 1}, [2], "--unblock=)" +
                                            last_site() + R"(", 1.5])")}};
  auto answer = check(world, config);
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_TRUE(*answer);
  const auto starts = world.starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args, (std::vector<std::string>{"--unblock=" + first_site(),
                                                      "--unblock=" + last_site()}));
}

TEST(StartChecker, ProgramThatCannotStartEndsWithPizedc) {
  VELTOR_IN_TEST_NETWORK();
  CheckerWorld world;
  // Without the program, starting fails. The check returns an error instead of an answer, before
  // any probe, and does not run the cleaner.
  testing::fs::remove(world.program());
  const pid_t other = world.start_other_method();  // fails too: the file is gone
  EXPECT_EQ(other, -1);
  auto answer = check(world, {{"args", {"--unblock=" + last_site()}}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, "pizedc");
  EXPECT_TRUE(world.server().requests().empty()) << "no probe runs";
  EXPECT_FALSE(world.cleaner_ran());
}

}  // namespace
}  // namespace veltor
