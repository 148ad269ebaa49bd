#pragma once
// A private runtime folder and an identifier of its own for each test, so tests never meet
// each other's guard or a real copy of the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "probe_process.hpp"

namespace veltor::testing {

class GuardFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/veltor-guard-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    runtime_dir = root / "runtime";
    ASSERT_EQ(::mkdir(runtime_dir.c_str(), 0700), 0);
    identifier = "com.veltor.guard-test-" + std::to_string(::getpid());
    lock_path = runtime_dir / (identifier + "-sim");
    socket_path = runtime_dir / (identifier + "-sic");
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  ProbeOptions probe_options(const std::string& mode, std::vector<std::string> extra = {}) {
    ProbeOptions options;
    options.args = {identifier, mode};
    options.args.insert(options.args.end(), extra.begin(), extra.end());
    options.env = {{"XDG_RUNTIME_DIR", runtime_dir.string()}};
    return options;
  }

  std::filesystem::path root;
  std::filesystem::path runtime_dir;
  std::string identifier;
  std::filesystem::path lock_path;
  std::filesystem::path socket_path;
};

}  // namespace veltor::testing
