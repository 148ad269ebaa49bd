// The guard between real processes: the probe program runs it as the application does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "guard_fixture.hpp"

namespace veltor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using GuardProcess = GuardFixture;

Json message_of(const std::optional<std::string>& line) {
  if (!line || line->rfind("message ", 0) != 0) return Json();
  return Json::parse(line->substr(8));
}

std::unique_ptr<ProbeProcess> start(const ProbeOptions& options) {
  return std::make_unique<ProbeProcess>(GUARD_PROBE, options);
}

sockaddr_un address_of(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

TEST_F(GuardProcess, SecondCopyForwardsItsStartAndEnds) {
  auto first = start(probe_options("serve"));
  ASSERT_EQ(first->line(), "first");

  auto second = start(probe_options("serve", {"x", "a|b", "ключ"}));
  EXPECT_EQ(second->line(), "second");
  EXPECT_EQ(second->wait(), 0);
  const Json got = message_of(first->line());
  EXPECT_EQ(got["cwd"], fs::current_path().string());
  EXPECT_EQ(got["args"], Json({GUARD_PROBE, identifier, "serve", "x", "a", "b", "ключ"}));

  // A working directory that cannot be read is sent as the empty text; the start still goes.
  auto options = probe_options("serve");
  options.vanishing_cwd = root / "gone";
  auto homeless = start(options);
  EXPECT_EQ(homeless->line(), "second");
  EXPECT_EQ(homeless->wait(), 0);
  EXPECT_EQ(message_of(first->line())["cwd"], "");
}

TEST_F(GuardProcess, TwentyStartsAtOnceLeaveExactlyOneFirstCopy) {
  std::vector<std::unique_ptr<ProbeProcess>> probes;
  for (int i = 0; i < 20; ++i) probes.push_back(start(probe_options("serve")));

  ProbeProcess* first = nullptr;
  int seconds = 0;
  for (auto& p : probes) {
    const auto said = p->line();
    if (said == "first") {
      EXPECT_EQ(first, nullptr) << "two first copies";
      first = p.get();
    } else {
      EXPECT_EQ(said, "second");
      EXPECT_EQ(p->wait(), 0);
      ++seconds;
    }
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(seconds, 19);
  EXPECT_TRUE(first->running());
  for (int i = 0; i < 19; ++i) EXPECT_FALSE(message_of(first->line()).is_null());
}

TEST_F(GuardProcess, KilledFirstCopyLeavesNothingThatStopsTheNextStart) {
  auto first = start(probe_options("serve"));
  ASSERT_EQ(first->line(), "first");
  first->kill();
  // The socket of the killed copy stays behind; the next first copy replaces it.
  ASSERT_TRUE(fs::exists(socket_path));

  auto next = start(probe_options("serve"));
  ASSERT_EQ(next->line(), "first");
  auto second = start(probe_options("serve"));
  EXPECT_EQ(second->line(), "second");
  EXPECT_EQ(second->wait(), 0);
  EXPECT_FALSE(message_of(next->line()).is_null());
}

// Ends a process that is not our child when the test ends, however it ends.
struct KillOnExit {
  pid_t pid;
  ~KillOnExit() { ::kill(pid, SIGKILL); }
};

std::string comm_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

TEST_F(GuardProcess, ChildOfTheFirstCopyDoesNotKeepTheGuard) {
  auto first = start(probe_options("spawn-sleep"));
  ASSERT_EQ(first->line(), "first");
  const auto child_line = first->line();
  ASSERT_TRUE(child_line && child_line->rfind("child ", 0) == 0);
  const KillOnExit child{std::stoi(child_line->substr(6))};
  for (int i = 0; i < 500 && comm_of(child.pid) != "sleep"; ++i) ::usleep(2000);
  ASSERT_EQ(comm_of(child.pid), "sleep");

  // After its exec the child holds none of the guard's descriptors.
  const fs::path fds = "/proc/" + std::to_string(child.pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(fds)) {
    std::error_code ec;
    const auto target = fs::read_symlink(entry.path(), ec).string();
    EXPECT_EQ(target.find(identifier), std::string::npos) << target;
    EXPECT_EQ(target.rfind("socket:", 0), std::string::npos) << target;
    EXPECT_EQ(target.rfind("anon_inode:", 0), std::string::npos) << target;  // the wake-up
  }

  first->kill();
  ASSERT_EQ(::kill(child.pid, 0), 0) << "the child should outlive the first copy";
  auto next = start(probe_options("serve"));
  EXPECT_EQ(next->line(), "first");
}

// A copy that holds the lock but does not listen (yet): the later start must never run as a
// second full instance.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& lock_path)
      : fd_(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~LockHolder() { release(); }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST_F(GuardProcess, LockHeldByACopyThatNeverListensEndsTheStartWithAnError) {
  LockHolder holder(lock_path);
  auto options = probe_options("serve");
  options.env.emplace_back("GUARD_PROBE_CONNECT_MS", "300");
  auto probe = start(options);
  const auto said = probe->line();
  ASSERT_TRUE(said.has_value());
  EXPECT_EQ(said->rfind("error ", 0), 0u) << *said;
  EXPECT_EQ(probe->wait(), 3);
}

TEST_F(GuardProcess, LockFreedWhileWaitingMakesTheWaiterTheFirstCopy) {
  LockHolder holder(lock_path);
  auto probe = start(probe_options("serve"));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(probe->running());
  holder.release();
  EXPECT_EQ(probe->line(), "first");
}

// The lock's owner listening by hand, as a first copy does once it gets there.
class HandListener {
 public:
  explicit HandListener(const fs::path& socket_path)
      : server_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const auto addr = address_of(socket_path);
    EXPECT_EQ(::bind(server_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(server_, 4), 0);
  }
  ~HandListener() { hang_up(); }
  // Accepts one start and reads its message.
  std::string take() {
    client_ = ::accept(server_, nullptr, nullptr);
    std::string got;
    char c;
    while (client_ >= 0 && ::read(client_, &c, 1) == 1 && c != '\0') got += c;
    return got;
  }
  void answer() {
    const char one = 1;
    EXPECT_EQ(::write(client_, &one, 1), 1);
  }
  // Goes away as a killed process does: the connection and the listening socket at once.
  void hang_up() {
    if (client_ >= 0) ::close(client_);
    if (server_ >= 0) ::close(server_);
    client_ = server_ = -1;
  }

 private:
  int server_;
  int client_ = -1;
};

TEST_F(GuardProcess, ListenerThatComesLateStillGetsTheStart) {
  LockHolder holder(lock_path);
  auto probe = start(probe_options("serve", {"late"}));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(probe->running());

  HandListener listener(socket_path);
  const std::string got = listener.take();
  EXPECT_NE(got.find("|late"), std::string::npos) << got;
  EXPECT_TRUE(probe->running()) << "ended before its start was answered";
  listener.answer();
  EXPECT_EQ(probe->line(), "second");
  EXPECT_EQ(probe->wait(), 0);
}

TEST_F(GuardProcess, FirstCopyGoingAwayUnansweredLeavesTheStartToRun) {
  LockHolder holder(lock_path);
  HandListener listener(socket_path);
  auto probe = start(probe_options("serve"));
  EXPECT_FALSE(listener.take().empty());
  // Killed before it answered: its lock, its socket and the connection all go.
  holder.release();
  listener.hang_up();
  EXPECT_EQ(probe->line(), "first");
}

TEST_F(GuardProcess, AnotherUserIsNotServed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the first copy as another user";
  constexpr uid_t nobody = 65534;
  ASSERT_EQ(::chmod(root.c_str(), 0711), 0);
  ASSERT_EQ(::chown(runtime_dir.c_str(), nobody, nobody), 0);
  // The build tree may lie where that user cannot go (a clone in a 0700 folder): it runs a
  // copy of the probe from our own folder.
  const fs::path probe = root / "guard_probe";
  fs::copy_file(GUARD_PROBE, probe);
  fs::permissions(probe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  auto options = probe_options("serve");
  options.uid = nobody;
  auto first = std::make_unique<ProbeProcess>(probe.string(), options);
  ASSERT_EQ(first->line(), "first");

  // Root gets past the folder's rights; the peer check still turns it away unanswered.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto addr = address_of(socket_path);
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  const std::string message("/|/intruder\0", 12);
  (void)::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // Closed unanswered: end of stream, or a reset since our message was never read.
  char answer = 0;
  EXPECT_LE(::recv(fd, &answer, 1, 0), 0);
  EXPECT_NE(answer, 1);
  ::close(fd);
  EXPECT_EQ(first->line(300ms), std::nullopt);
}

}  // namespace
}  // namespace veltor::testing
