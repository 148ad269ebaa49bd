// The shipped Linux scripts themselves, run by /bin/sh against things the test sets up.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>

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

// Leftovers of both methods beside lookalikes that must stay, in a network namespace of its own
// (nothing the test adds or the cleaner removes is the host's); then `run` as the cleaner and
// the exit status of a shell script that checks what is left: 0 for as expected, 20 when what
// should go is still there, 30 when a lookalike went, 10 when the set-up failed.
const std::string leftovers_check = R"(
    for dev in sarno_tun sarno_tun0 other_tun; do ip tuntap add dev $dev mode tun || exit 10; done
    for t in "inet zapret" "ip sing-box" "ip6 zapret" "bridge sing-box" "inet zapret2" \
             "ip sing-box-2" "inet keep"; do
      nft add table $t || exit 10
    done
    eval "$1" >/dev/null 2>&1
    echo "cleaner exit $?"
    gone=0
    ip link show dev sarno_tun >/dev/null 2>&1 || gone=$((gone + 1))
    for t in "inet zapret" "ip sing-box" "ip6 zapret" "bridge sing-box"; do
      nft list table $t >/dev/null 2>&1 || gone=$((gone + 1))
    done
    for dev in sarno_tun0 other_tun; do ip link show dev $dev >/dev/null 2>&1 || exit 30; done
    for t in "inet zapret2" "ip sing-box-2" "inet keep"; do
      nft list table $t >/dev/null 2>&1 || exit 30
    done
    [ "$gone" -eq 5 ] || [ "$gone" -eq 0 ] || exit 21
    [ "$gone" -eq 5 ] || exit 20
    exit 0)";

struct Cleaned {
  int status;          // of the check
  std::string output;  // "cleaner exit N"
};

Cleaned clean_in_namespace(const std::string& run) {
  const std::string command = "unshare --net /bin/sh -c " + quoted(leftovers_check) + " sh " +
                              quoted(run);
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

bool network_tools() {
  return run_shell("command -v nft >/dev/null && command -v ip >/dev/null && "
                   "command -v setcap >/dev/null && command -v setpriv >/dev/null") == 0;
}

// The built script with the built program beside it, as the program runs them.
TEST(CleanerScript, RemovesTheTunnelAndTheMethodsTablesAndNothingElse) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
  if (!network_tools()) GTEST_SKIP() << "needs ip, nft, setcap and setpriv";
  const auto script = fs::path(VELTOR_BUILD_RESOURCES) / "main/utils/remove_all_services.sh";
  const auto cleaned = clean_in_namespace("/bin/sh " + quoted(script.string()));
  EXPECT_EQ(cleaned.status, 0) << cleaned.output;
  EXPECT_EQ(cleaned.output, "cleaner exit 0\n");
}

// The desktop user runs the script; only the capability that the install step gives the
// program lets it remove anything, and the program does its fixed job only.
TEST(CleanerScript, AsAPlainUserTheProgramWithItsCapabilityDoesTheJob) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
  if (!network_tools()) GTEST_SKIP() << "needs ip, nft, setcap and setpriv";
  // Installed copies where user nobody can reach them, wherever the build tree lies.
  char pattern[] = "/tmp/veltor-cleaner-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
  for (const char* folder : {"installed", "uncapable"}) {
    fs::create_directories(root / folder);
    fs::copy_file(VELTOR_NETWORK_CLEANER, root / folder / "network-cleaner");
    fs::copy_file(fs::path(VELTOR_BUILD_RESOURCES) / "main/utils/remove_all_services.sh",
                  root / folder / "remove_all_services.sh");
  }
  const auto installed = root / "installed/network-cleaner";
  ASSERT_EQ(run_shell("setcap cap_net_admin+ep " + quoted(installed.string())), 0);
  const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

  struct Case {
    std::string what;
    std::string run;
    int status;
    std::string output;
  };
  const auto in = [&](const char* folder, const char* file) {
    return quoted((root / folder / file).string());
  };
  const std::vector<Case> cases = {
      {"the script", as_nobody + "/bin/sh " + in("installed", "remove_all_services.sh"), 0,
       "cleaner exit 0\n"},
      {"the program", as_nobody + in("installed", "network-cleaner"), 0, "cleaner exit 0\n"},
      {"the program given an argument", as_nobody + in("installed", "network-cleaner") + " zapret2",
       20, "cleaner exit 2\n"},
      {"the program without the capability", as_nobody + in("uncapable", "network-cleaner"), 20,
       "cleaner exit 1\n"},
      {"the script without it", as_nobody + "/bin/sh " + in("uncapable", "remove_all_services.sh"),
       20, "cleaner exit 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto cleaned = clean_in_namespace(c.run);
    EXPECT_EQ(cleaned.status, c.status) << cleaned.output;
    EXPECT_EQ(cleaned.output, c.output);
  }
  fs::remove_all(root);
}

// The source folder has no program beside the script: nothing to run, and still success.
TEST(CleanerScript, SucceedsWithoutItsProgram) {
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
