// The shipped Linux scripts themselves, run by /bin/sh against things the test sets up.
#include <sys/stat.h>
#include <sys/wait.h>

#include "launch_fixture.hpp"
#include "platform/spawn.hpp"
#include "stand-ins/pid_namespace.hpp"

namespace veltor::testing {
namespace {

const fs::path sources = fs::path(VELTOR_SOURCE_RESOURCES) / "main" / "utils";

std::string quoted(const std::string& text) { return "'" + text + "'"; }

int run_shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write_program(const fs::path& path, const std::string& text) {
  write_text(path, text);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

TEST(CleanerScript, RemovesTheTunnelAndTheMethodsTablesAndNothingElse) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
  if (run_shell("command -v nft >/dev/null && command -v ip >/dev/null") != 0)
    GTEST_SKIP() << "needs ip and nft";
  // A network namespace of its own: nothing the test adds or the script removes is the host's.
  const std::string check = R"(
    ip tuntap add dev sarno_tun mode tun || exit 10
    ip tuntap add dev other_tun mode tun || exit 10
    for t in "inet zapret" "ip sing-box" "ip6 zapret" "inet keep"; do nft add table $t || exit 10; done
    /bin/sh "$1" || exit 11
    ip link show dev sarno_tun >/dev/null 2>&1 && exit 12
    ip link show dev other_tun >/dev/null 2>&1 || exit 13
    for t in "inet zapret" "ip sing-box" "ip6 zapret"; do
      nft list table $t >/dev/null 2>&1 && exit 14
    done
    nft list table inet keep >/dev/null 2>&1 || exit 15
    /bin/sh "$1" || exit 16
    exit 0)";
  EXPECT_EQ(run_shell("unshare --net /bin/sh -c " + quoted(check) + " sh " +
                      quoted((sources / "remove_all_services.sh").string())),
            0);
}

TEST(CleanerScript, SucceedsWithoutItsTools) {
  EXPECT_EQ(run_shell("PATH=/nonexistent /bin/sh " +
                      quoted((sources / "remove_all_services.sh").string())),
            0);
}

class RestartScript : public LaunchTest {
 protected:
  // A PATH that holds the tools the script needs and the given fake programs, nothing more.
  std::string path_with(const std::map<std::string, std::string>& fakes) {
    fs::path tools = root_ / "tools";
    fs::create_directories(tools);
    for (const char* tool : {"id", "pkill", "pgrep", "sleep", "setsid"}) {
      for (const char* dir : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        fs::path candidate = fs::path(dir) / tool;
        if (fs::exists(candidate) && !fs::exists(tools / tool)) {
          fs::create_symlink(candidate, tools / tool);
        }
      }
    }
    fs::path fake_dir = root_ / "fakes";
    fs::create_directories(fake_dir);
    for (const auto& [name, text] : fakes) write_program(fake_dir / name, "#!/bin/sh\n" + text);
    return fake_dir.string() + ":" + tools.string();
  }
};

TEST_F(RestartScript, EndsTheClientByItsExactNameAndStartsItAgain) {
  VELTOR_IN_OWN_PID_NAMESPACE();
  const fs::path marker = root_ / "started";
  const std::string record_start = "echo \"${0##*/} $*\" >> " + quoted(marker.string()) + "\n";
  struct Case {
    const char* what;
    std::map<std::string, std::string> fakes;
    std::string started;  // the marker's text once the client was started again
  } cases[] = {
      {"on the path", {{"discord", record_start}}, "discord \n"},
      {"as the Flatpak application",
       {{"flatpak", "[ \"$1\" = info ] && [ \"$2\" = com.discordapp.Discord ] && exit 0\n"
                    "[ \"$1\" = run ] || exit 1\n" + record_start}},
       "flatpak run com.discordapp.Discord\n"},
      {"not installed", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "fakes");
    fs::remove(marker);
    pid_t client = start_named("Discord");
    pid_t lookalike = start_named("Discord-helper");
    ASSERT_EQ(run_shell("PATH=" + quoted(path_with(c.fakes)) + " /bin/sh " +
                        quoted((sources / "discord-restart.sh").string())),
              0);
    EXPECT_FALSE(process_running(client));
    EXPECT_TRUE(process_running(lookalike));
    if (c.started.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_FALSE(fs::exists(marker));
    } else {
      EXPECT_TRUE(eventually([&] { return read_text(marker) == c.started; }))
          << read_text(marker);
    }
    platform::kill_process(lookalike, "Discord-helper");
  }
}

}  // namespace
}  // namespace veltor::testing
