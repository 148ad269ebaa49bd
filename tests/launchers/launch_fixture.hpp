#pragma once
// The shipped resources, with the stand-in programs in place of the outside ones, copied under
// a folder whose path holds spaces and Cyrillic letters, and an application whose resource
// directory is that folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "framework/app.hpp"
#include "platform/process_table.hpp"
#include "platform/spawn.hpp"
#include "stand-ins/standin_record.hpp"
#include "support/fake_engine.hpp"
#include "support/process_wait.hpp"
#include "support/text_files.hpp"

namespace veltor::testing {

namespace fs = std::filesystem;

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "launchers-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    install_dir_ = root_ / "Мои программы" / "Veltor Discord";
    fs::create_directories(install_dir_);
    fs::copy(VELTOR_BUILD_RESOURCES, install_dir_ / "resources", fs::copy_options::recursive);
    put_program(VELTOR_STANDIN_WINWS, "resources/main/winws.exe");
    put_program(VELTOR_STANDIN_SINGBOX, "resources/sing-box/win/sing-box.exe");
    record_ = (root_ / "record").string();
    ::setenv("VELTOR_STANDIN_RECORD", record_.c_str(), 1);
    app_ = std::make_unique<framework::App>(
        framework::Context{}, std::make_unique<FakeEngine>(),
        framework::App::Options{.resource_dir = install_dir_});
  }

  void TearDown() override {
    app_.reset();
    // Every stand-in this test started ends here, recorded or not yet: they are the processes
    // that carry this test's record path in their environment.
    for (const auto& process : platform::process_snapshot()) {
      if (process.pid != ::getpid() && carries_our_record(process.pid))
        platform::kill_process(process.pid, process.image_name);
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  bool carries_our_record(pid_t pid) const {
    std::string environment = read_text("/proc/" + std::to_string(pid) + "/environ");
    std::string entry = "VELTOR_STANDIN_RECORD=" + record_;
    std::size_t at = environment.find(entry);
    return at != std::string::npos && (at == 0 || environment[at - 1] == '\0') &&
           (at + entry.size() == environment.size() || environment[at + entry.size()] == '\0');
  }

  void put_program(const fs::path& from, const std::string& relative) {
    fs::path to = install_dir_ / relative;
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  }

  fs::path resource(const std::string& relative) const { return install_dir_ / relative; }

  // Starts a stand-in and waits until it has written its record (its name is final by then).
  pid_t start_and_wait(const fs::path& program) {
    auto child = platform::spawn_hidden(program, {}, platform::StdinMode::Inherit, "never shown");
    EXPECT_TRUE(child.ok()) << program;
    pid_t pid = child.ok() ? child->pid : -1;
    EXPECT_TRUE(eventually([&] {
      for (const auto& start : starts())
        if (start.pid == pid) return true;
      return false;
    }));
    return pid;
  }

  // Starts a copy of the stand-in under the file name `name`, in a folder of its own.
  pid_t start_named(const std::string& name) {
    fs::path program = root_ / "named" / std::to_string(named_count_++) / name;
    fs::create_directories(program.parent_path());
    fs::copy_file(VELTOR_STANDIN_WINWS, program);
    return start_and_wait(program);
  }

  std::vector<StandinStart> starts() const { return read_standin_record(record_); }

  // Waits until `count` stand-ins have written their record.
  std::vector<StandinStart> wait_for_starts(std::size_t count) const {
    EXPECT_TRUE(eventually([&] { return starts().size() >= count; }))
        << "expected " << count << " started stand-ins";
    return starts();
  }

  framework::App& app() { return *app_; }

  fs::path root_;
  fs::path install_dir_;
  std::string record_;
  std::unique_ptr<framework::App> app_;
  int named_count_ = 0;
};

}  // namespace veltor::testing
