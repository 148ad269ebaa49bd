// The Linux autostart entry: where it lies, its text, the escaping of the path, and enable,
// disable and is_enabled on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/autostart_entry.hpp"
#include "temp_home.hpp"

namespace veltor::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string exec_line(const std::string& entry) {
  auto start = entry.find("\nExec=");
  return entry.substr(start + 1, entry.find('\n', start + 1) - start - 1);
}

TEST(AutostartEntry, TextHoldsTypeNameAndTheQuotedPath) {
  EXPECT_EQ(desktop_entry::entry_text("veltor-discord", "/opt/veltor/veltor-discord"),
            "[Desktop Entry]\nType=Application\nName=veltor-discord\n"
            "Exec=\"/opt/veltor/veltor-discord\"\n");
}

// Each path is written escaped and reads back as itself.
TEST(AutostartEntry, PathsAreEscapedAndReadBackEqual) {
  struct Case {
    std::string path;
    std::string exec;  // the line as written in the file
  };
  const std::vector<Case> cases = {
      {"/home/u/My Apps/veltor", R"(Exec="/home/u/My Apps/veltor")"},
      // Quoting puts a backslash before the four characters and doubles "%"; the value
      // escaping of the key file then doubles every backslash.
      {R"(/home/u/a "b" 100%/veltor)", R"(Exec="/home/u/a \\"b\\" 100%%/veltor")"},
      {"/x/$HOME/`id`/v", R"(Exec="/x/\\$HOME/\\`id\\`/v")"},
      {R"(/x/back\slash)", R"(Exec="/x/back\\\\slash")"},
      {"/x/%f %u %%", R"(Exec="/x/%%f %%u %%%%")"},
      // A line break must not start a line (a key) of its own.
      {"/x/a\nExec=/bin/evil", R"(Exec="/x/a\nExec=/bin/evil")"},
      {"/x/tab\there\rcr", R"(Exec="/x/tab\there\rcr")"},
      {"/x/Программы/велтор", R"(Exec="/x/Программы/велтор")"},
  };
  for (const auto& c : cases) {
    std::string text = desktop_entry::entry_text("veltor-discord", c.path);
    EXPECT_EQ(exec_line(text), c.exec) << c.path;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << c.path;
    auto back = desktop_entry::read_exec_path(text);
    ASSERT_TRUE(back) << c.path << ": " << back.error().message;
    EXPECT_EQ(back->string(), c.path);
  }
}

// GLib's reader (what GNOME, Xfce and others start entries with) runs the program our entry
// names. Paths with "%" are left out: GLib looks for the program before it turns "%%" back
// into "%", so it refuses such an entry whatever its form.
TEST(AutostartEntry, GLibStartsTheProgramOurEntryNames) {
  TempHome home;
  for (std::string folder : {"a b", R"(a "b")", "$x `y`", R"(back\slash)", "Программы"}) {
    SCOPED_TRACE(folder);
    fs::path dir = home.root() / "programs" / folder;
    fs::create_directories(dir);
    fs::path program = dir / "veltor-discord";
    fs::path marker = home.root() / "marker";
    fs::remove(marker);
    std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$0\" > '" << marker.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    fs::path entry = home.root() / "entry.desktop";
    std::ofstream(entry) << desktop_entry::entry_text("veltor-discord", program);

    std::string command = "gio launch '" + entry.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Up to 30 s: on a busy machine the launch takes its time; only one that never comes fails.
    for (int i = 0; i < 3000 && read_file(marker).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(read_file(marker), program.string());
  }
}

TEST(AutostartEntry, ReadingExecOfOtherEntries) {
  struct Case {
    std::string text;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"[Desktop Entry]\nExec = \"/a b\"  \nType=Application\n", "/a b"},
      {"[Desktop Entry]\r\nExec=\"/a\"\r\n", "/a"},
      {"[Other]\nExec=\"/wrong\"\n[Desktop Entry]\nExec=\"/right\"\n", "/right"},
      {"[Desktop Entry]\nExecutable=\"/a\"\n", std::nullopt},
      {"[Desktop Entry]\nType=Application\n", std::nullopt},
      {"[Desktop Entry]\nExec=/unquoted\n", std::nullopt},
      {"[Desktop Entry]\nExec=\"/a\" --arg\n", std::nullopt},
      {"[Desktop Entry]\nExec=\"/a %f\"\n", std::nullopt},
      {"[Desktop Entry]\nExec=\"/unterminated\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto path = desktop_entry::read_exec_path(c.text);
    EXPECT_EQ(path.ok(), c.path.has_value()) << c.text;
    if (path && c.path) {
      EXPECT_EQ(path->string(), *c.path);
    }
  }
}

TEST(AutostartEntry, PathFollowsXdgConfigHomeElseHome) {
  TempHome home;
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"/cfg", "/home/u", "/cfg/autostart/veltor-discord.desktop"},
      {std::nullopt, "/home/u", "/home/u/.config/autostart/veltor-discord.desktop"},
      {"", "/home/u", "/home/u/.config/autostart/veltor-discord.desktop"},
      {"relative/cfg", "/home/u", "/home/u/.config/autostart/veltor-discord.desktop"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    home.set_env("XDG_CONFIG_HOME", c.xdg);
    home.set_env("HOME", c.home);
    auto path = desktop_entry::entry_path("veltor-discord");
    EXPECT_EQ(path.ok(), c.path.has_value());
    if (path && c.path) {
      EXPECT_EQ(path->string(), *c.path);
    }
  }
}

TEST(AutostartEntry, EnableWritesDisableDeletesAndAnAbsentEntryIsAnError) {
  TempHome home;
  const fs::path exe = "/opt/my \"apps\"/100%/veltor-discord";
  const fs::path file = home.entry_file("veltor-discord");

  EXPECT_FALSE(disable_autostart_entry("veltor-discord")) << "nothing to delete yet";
  EXPECT_FALSE(*autostart_entry_enabled("veltor-discord", exe));

  ASSERT_TRUE(enable_autostart_entry("veltor-discord", exe));  // creates the folder too
  EXPECT_EQ(read_file(file), desktop_entry::entry_text("veltor-discord", exe));
  EXPECT_TRUE(*autostart_entry_enabled("veltor-discord", exe));
  EXPECT_FALSE(*autostart_entry_enabled("veltor-discord", "/another/program"));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  ASSERT_TRUE(enable_autostart_entry("veltor-discord", exe)) << "enabling twice replaces it";
  // Only the entry itself is left in the folder: no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
            1);

  ASSERT_TRUE(disable_autostart_entry("veltor-discord"));
  EXPECT_FALSE(fs::exists(file));
  auto again = disable_autostart_entry("veltor-discord");
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().message.find("No such file"), std::string::npos)
      << again.error().message;
}

TEST(AutostartEntry, EnableFailsWhereTheFolderCannotBeMade) {
  TempHome home;
  // A file where the configuration folder should be.
  std::ofstream(home.config_dir()) << "not a folder";
  EXPECT_FALSE(enable_autostart_entry("veltor-discord", "/opt/veltor"));
}

}  // namespace
}  // namespace veltor::platform
