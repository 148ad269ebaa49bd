#pragma once
// Runs a test in a PID namespace of its own, with its own /proc, so that the process table it
// sees holds only the processes it started: a stop that takes "the first method process" can
// then never hit a process of another test running on the same machine, and every process the
// test leaves behind ends with the namespace. Needs root (unshare); skips the test otherwise.
//
//   TEST(Suite, Name) {
//     VELTOR_IN_OWN_PID_NAMESPACE();
//     ...  // runs only in the copy inside the namespace
//   }
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace veltor::testing {

enum class NamespaceRun { Inside, RanOutside, Unavailable };

// Outside (no `marker` in the environment): runs the current test again under `unshare` with
// `unshare_flags` and `marker` set, and checks that the copy passed. Inside: says so.
inline NamespaceRun run_current_test_under_unshare(const std::vector<std::string>& unshare_flags,
                                                   const char* marker) {
  if (std::getenv(marker)) return NamespaceRun::Inside;
  if (::geteuid() != 0) return NamespaceRun::Unavailable;
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::vector<std::string> words{"unshare"};
  words.insert(words.end(), unshare_flags.begin(), unshare_flags.end());
  words.push_back(std::filesystem::canonical("/proc/self/exe").string());
  words.push_back(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.push_back(std::string(marker) + "=1");
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  if (::posix_spawnp(&pid, "unshare", nullptr, nullptr, argv.data(), envp.data()) != 0) {
    ADD_FAILURE() << "cannot start unshare";
    return NamespaceRun::RanOutside;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the test failed inside its namespaces (its output is above)";
  return NamespaceRun::RanOutside;
}

inline NamespaceRun run_in_own_pid_namespace() {
  return run_current_test_under_unshare({"--pid", "--fork", "--mount-proc", "--kill-child"},
                                        "VELTOR_TEST_IN_OWN_PID_NAMESPACE");
}

}  // namespace veltor::testing

#define VELTOR_IN_OWN_PID_NAMESPACE()                                              \
  do {                                                                             \
    auto run_ = ::veltor::testing::run_in_own_pid_namespace();                     \
    if (run_ == ::veltor::testing::NamespaceRun::Unavailable)                      \
      GTEST_SKIP() << "needs root for a PID namespace of its own";                 \
    if (run_ == ::veltor::testing::NamespaceRun::RanOutside) return;               \
  } while (0)
