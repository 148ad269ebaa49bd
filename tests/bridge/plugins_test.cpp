// The process, shell and updater plug-ins, with real child processes.
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "bridge_fixture.hpp"
#include "plugins/process/process_plugin.hpp"
#include "plugins/shell/shell_plugin.hpp"
#include "plugins/updater/updater_plugin.hpp"

// Handed to posix_spawn, so the probe runs with this process's environment.
extern char** environ;

namespace veltor::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file into a string. A file that does not exist yet gives an empty string, which
// wait_for_record relies on while polling.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Owns a unique scratch directory and deletes it with everything inside when it goes out of scope.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "veltor-bridge-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place in the buffer, so a writable string's data() is passed.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class PluginsTest : public BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    add(make_process_plugin());
    add(make_shell_plugin());
  }
  // initialize must succeed before add_module takes ownership. A failed ASSERT here only returns
  // from this helper.
  void add(std::unique_ptr<framework::Plugin> plugin) {
    ASSERT_TRUE(plugin->initialize(*app_, nullptr).ok());
    app_->add_module(std::move(plugin));
  }
};

// A stand-in xdg-open first on PATH records what it was asked to open.
class ShellOpenTest : public PluginsTest {
 protected:
  // Writes an xdg-open script that appends "<argument count>:<first argument>" to record_ on each
  // run. Its directory is put in front of PATH, so this script is found before any system one.
  void SetUp() override {
    PluginsTest::SetUp();
    record_ = dir_.path() / "opened";
    fs::path script = dir_.path() / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> '" << record_.string()
                          << "'\n";
    // owner_all makes the script executable. Without it, a PATH lookup could not run it.
    fs::permissions(script, fs::perms::owner_all);
    // An unset PATH is saved as empty and restored as empty.
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    ::setenv("PATH", (dir_.path().string() + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

  // Polls up to 2000 times, 5 ms apart (about 10 s), until the record has at least `lines` lines.
  // After that it returns whatever is there, so a shortfall shows up in the comparison.
  std::string wait_for_record(std::size_t lines) {
    for (int i = 0; i < 2000; ++i) {
      std::string text = read_file(record_);
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) {
        return text;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return read_file(record_);
  }

  TempDir dir_;
  fs::path record_;
  std::string saved_path_;
};

TEST_F(ShellOpenTest, OpensOnlyWebMailAndPhoneAddresses) {
  const std::string refusal_tail =
      ": only http://, https://, mailto: and tel: addresses are opened";
  for (std::string path : {"/usr/bin/xterm", "file:///etc/passwd", "javascript:alert(1)",
                           "HTTPS://example.com", "ftp://example.com", "http://", "",
                           " https://example.com", "-https://example.com", "smb://host/share"}) {
    EXPECT_EQ(call("plugin:shell|open", {{"path", path}}).error(),
              "Not allowed to open " + path + refusal_tail)
        << path;
  }
  EXPECT_EQ(call("plugin:shell|open").error(),
            "invalid args `path` for command `open`: command open missing required key path");

  // The http address holds a space and "$(id)". A record line of "1:<path>" shows the opener got
  // one untouched argument, with no splitting or substitution.
  const std::string opened[] = {"https://t.me/veltor_vpn", "http://example.com/a b?c=$(id)",
                                "mailto:someone@example.com", "tel:+70000000000"};
  for (const auto& path : opened) {
    auto outcome = call("plugin:shell|open", {{"path", path}});
    EXPECT_TRUE(outcome.ok()) << path << " " << outcome.error();
  }
  // One argument each, exactly as given; the refused ones never reached the program. The
  // openers run side by side, so their lines come in any order.
  std::multiset<std::string> expected, got;
  for (const auto& path : opened) expected.insert("1:" + path);
  std::istringstream lines(wait_for_record(4));
  for (std::string line; std::getline(lines, line);) got.insert(line);
  EXPECT_EQ(got, expected);
}

TEST_F(PluginsTest, ShellPageScriptHandlesBlankLinksOfTheFourSchemes) {
  std::string script = make_shell_plugin()->page_script();
  for (const char* part : {"'http://'", "'https://'", "'mailto:'", "'tel:'", "'_blank'",
                           "plugin:shell|open", "preventDefault", "closest('a')"}) {
    EXPECT_NE(script.find(part), std::string::npos) << part;
  }
}

// exit with code 3 records 3, and exit with no code records 0.
TEST_F(PluginsTest, ExitEndsTheLoopWithTheCode) {
  EXPECT_TRUE(call("plugin:process|exit", {{"code", 3}}).ok());
  EXPECT_EQ(engine_->exit_code, 3);
  EXPECT_TRUE(call("plugin:process|exit").ok());
  EXPECT_EQ(engine_->exit_code, 0);
  // Clears the code, so the test can show that the refused calls, a string and a non-integer,
  // record nothing.
  engine_->exit_code.reset();
  EXPECT_FALSE(call("plugin:process|exit", {{"code", "1"}}).ok());
  EXPECT_FALSE(call("plugin:process|exit", {{"code", 1.5}}).ok());
  EXPECT_FALSE(engine_->exit_code.has_value());
}

// The probe gets the record path and descriptor number 100. "first <pid> 3 100" is its first run,
// and on_exit comes from the exit hooks. "second <pid> 3 clean" has the same pid, so the process
// was replaced in place, and descriptor 100 did not survive.
TEST(ProcessRestart, ReplacesTheProcessInPlaceAfterTheExitSequence) {
  TempDir dir;
  fs::path record = dir.path() / "record";
  std::string fd = "100";
  std::vector<std::string> args = {RESTART_PROBE, record.string(), fd};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  ASSERT_EQ(::posix_spawn(&pid, RESTART_PROBE, nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(record);
  std::string p = std::to_string(pid);
  EXPECT_EQ(read_file(record), "first " + p + " 3 100\non_exit\nsecond " + p + " 3 clean\n");
}

// Once an update has replaced the program's file, the restart still finds the program by the
// path it had at start, and runs the new image.
TEST(ProcessRestart, AfterAnUpdateRunsTheNewProgramInPlace) {
  TempDir dir;
  const fs::path program = dir.path() / "program";
  fs::copy_file(RESTART_PROBE, program);
  fs::path record = dir.path() / "record";
  std::vector<std::string> args = {program.string(), record.string(), "100", "update"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(record);
  std::string p = std::to_string(pid);
  EXPECT_EQ(read_file(record),
            "updated\nfirst " + p + " 4 100\non_exit\nsecond " + p + " 4 clean new image\n");
}

// An object with an array of endpoint strings and a string pubkey is read, and null is accepted. A
// bare string, endpoints given as a string or as numbers, and a numeric pubkey are refused.
TEST(UpdaterSettings, ReadsEndpointsAndKeyAndRefusesWrongTypes) {
  auto read = read_updater_settings(
      {{"endpoints", {"https://api.veltor.app/version/current"}}, {"pubkey", "KEY"}});
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->endpoints, std::vector<std::string>{"https://api.veltor.app/version/current"});
  EXPECT_EQ(read->pubkey, "KEY");
  EXPECT_TRUE(read_updater_settings(nullptr).ok());
  for (const Json& bad : {Json("x"), Json({{"endpoints", "https://a"}}),
                          Json({{"endpoints", {1}}}), Json({{"pubkey", 5}})}) {
    EXPECT_FALSE(read_updater_settings(bad).ok()) << bad.dump();
  }
}

}  // namespace
}  // namespace veltor::testing
