// A child saving in a loop, killed at random moments: "store.bin" must always hold a whole
// map, the one of the last finished save or of the save that the kill interrupted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "store/save_loop_state.hpp"
#include "store/store_test_support.hpp"

extern char** environ;

namespace veltor {
namespace {

using testing::read_bytes;
using testing::ScopedEnv;
using testing::TempDir;

struct Child {
  pid_t pid = -1;
  int out = -1;  // reading end of the child's standard output
};

Child start_save_loop() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  char* argv[] = {const_cast<char*>(STORE_SAVE_LOOP), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, STORE_SAVE_LOOP, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return {};
  }
  return {pid, fds[0]};
}

// Reads until a line is complete (or the end, or the time limit); appends to `text`.
bool read_first_line(int fd, std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (text.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline || ::poll(&p, 1, 100) < 0) return false;
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

void read_to_end(int fd, std::string& text) {
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
}

// The number on the last complete line.
std::uint64_t last_step(const std::string& text) {
  auto end = text.rfind('\n');
  auto begin = text.rfind('\n', end - 1);
  begin = begin == std::string::npos ? 0 : begin + 1;
  return std::stoull(text.substr(begin, end - begin));
}

// Memory-backed by default: a kill does not reach below the page cache, and without the
// disk's flush time a child makes many saves between two kills.
std::filesystem::path crash_base() {
  if (const char* asked = std::getenv("STORE_CRASH_DIR")) return asked;
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

int kill_count() {
  const char* asked = std::getenv("STORE_CRASH_KILLS");
  return asked != nullptr ? std::atoi(asked) : 3000;
}

TEST(StoreCrash, KilledSavesLeaveTheOldOrTheNewMap) {
  TempDir dir(crash_base());
  ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  const auto folder = dir.path() / testing::kSaveLoopIdentifier;
  const auto file = folder / "store.bin";
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pause_us(0, 4000);

  const int kills = kill_count();
  int made = 0;
  int interrupted_saves = 0;
  std::uint64_t previous = 0;
  for (int i = 0; i < kills; ++i) {
    SCOPED_TRACE("kill " + std::to_string(i) + ", seed " + std::to_string(seed));
    Child child = start_save_loop();
    ASSERT_GT(child.pid, 0);
    std::string out;
    const bool running = read_first_line(child.out, out);
    if (running) std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    ::kill(child.pid, SIGKILL);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    read_to_end(child.out, out);
    ::close(child.out);
    ASSERT_TRUE(running) << "the child saved nothing";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    ++made;

    const std::uint64_t acknowledged = last_step(out);
    ASSERT_GT(acknowledged, previous);
    const auto text = read_bytes(file);
    ASSERT_TRUE(text);
    const Json stored = Json::parse(*text, nullptr, false);
    ASSERT_TRUE(stored.is_object()) << "store.bin does not parse: " << text->substr(0, 80);
    ASSERT_TRUE(stored["n"].is_number_unsigned());
    const auto n = stored["n"].get<std::uint64_t>();
    EXPECT_TRUE(n == acknowledged || n == acknowledged + 1)
        << "holds step " << n << " after step " << acknowledged;
    ASSERT_EQ(stored, testing::save_loop_map(n)) << "a mixed or partial map";
    previous = n;

    // A kill between creating the temporary file and renaming it leaves that file behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().filename() == "store.bin") continue;
      EXPECT_EQ(entry.path().filename().string().rfind(".store.bin.", 0), 0u) << entry.path();
      std::filesystem::remove(entry.path());
      ++interrupted_saves;
    }
  }
  std::printf("store crash test: %d kills, %d of them inside a save, %llu steps saved, in %s\n",
              made, interrupted_saves, static_cast<unsigned long long>(previous),
              dir.path().parent_path().c_str());
}

}  // namespace
}  // namespace veltor
