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
#include <string_view>
#include <thread>
#include <vector>

#include "store/save_loop_state.hpp"
#include "store/store_test_support.hpp"

extern char** environ;

namespace veltor {
namespace {

using testing::read_bytes;
using testing::TempDir;

struct Child {
  pid_t pid = -1;
  int out = -1;  // reading end of the child's standard output
};

// The child's environment is ours with its own XDG_DATA_HOME.
Child start_save_loop(const std::filesystem::path& xdg_data_home) {
  std::vector<std::string> env{"XDG_DATA_HOME=" + xdg_data_home.string()};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).rfind("XDG_DATA_HOME=", 0) != 0) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  char* argv[] = {const_cast<char*>(STORE_SAVE_LOOP), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, STORE_SAVE_LOOP, &actions, nullptr, argv, envp.data());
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

struct LaneResult {
  int kills = 0;
  int interrupted_saves = 0;
  std::uint64_t steps = 0;
  std::string failure;  // empty while every file was whole
};

// The number of save temporaries beside "store.bin"; any other file is an error.
Result<int> leftovers(const std::filesystem::path& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const auto name = entry.path().filename().string();
    if (name == "store.bin") continue;
    if (name.rfind(".store.bin.", 0) != 0) return fail("unexpected file " + name);
    ++count;
  }
  return count;
}

// One child after another on one data folder, each killed at a random moment.
LaneResult run_lane(const std::filesystem::path& xdg_data_home, int kills, unsigned seed) {
  const auto folder = xdg_data_home / testing::kSaveLoopIdentifier;
  const auto file = folder / "store.bin";
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pause_us(0, 4000);
  LaneResult result;
  auto failed = [&](const std::string& why) {
    result.failure =
        "kill " + std::to_string(result.kills) + " (seed " + std::to_string(seed) + "): " + why;
    return result;
  };
  for (int i = 0; i < kills; ++i) {
    Child child = start_save_loop(xdg_data_home);
    if (child.pid <= 0) return failed("cannot start the child");
    std::string out;
    const bool running = read_first_line(child.out, out);
    if (running) std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    ::kill(child.pid, SIGKILL);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    read_to_end(child.out, out);
    ::close(child.out);
    if (!running) return failed("the child saved nothing");
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
      return failed("the child ended by itself, status " + std::to_string(status));
    }
    ++result.kills;

    const std::uint64_t acknowledged = last_step(out);
    if (acknowledged <= result.steps) return failed("the child did not continue the file");
    const auto text = read_bytes(file);
    if (!text) return failed("no store.bin");
    const Json stored = Json::parse(*text, nullptr, false);
    if (!stored.is_object() || !stored["n"].is_number_unsigned()) {
      return failed("store.bin does not parse: " + text->substr(0, 80));
    }
    const auto n = stored["n"].get<std::uint64_t>();
    if (n != acknowledged && n != acknowledged + 1) {
      return failed("holds step " + std::to_string(n) + " after step " +
                    std::to_string(acknowledged));
    }
    if (stored != testing::save_loop_map(n)) return failed("a mixed or partial map");
    result.steps = n;

    // A kill between creating the temporary file and renaming it leaves that file behind; the
    // next child's opening removes it, so there is never more than this kill's.
    const auto left = leftovers(folder);
    if (!left) return failed(left.error().message);
    if (*left > 1) return failed("temporaries of earlier kills are still there");
    result.interrupted_saves += *left;
  }
  // And the opening after the last kill removes its temporary too.
  StoreRegistry registry;
  registry.open("store.bin", folder);
  const auto left = leftovers(folder);
  if (!left || *left != 0) return failed("a temporary outlived the next opening");
  return result;
}

// Lanes run side by side, each with its own data folder, so a few thousand kills take little
// time even on a busy machine.
TEST(StoreCrash, KilledSavesLeaveTheOldOrTheNewMap) {
  TempDir dir(crash_base());
  const int kills = kill_count();
  const int lanes = 4;
  const unsigned seed = std::random_device{}();
  std::vector<LaneResult> results(lanes);
  {
    std::vector<std::jthread> threads;
    for (int lane = 0; lane < lanes; ++lane) {
      threads.emplace_back([&, lane] {
        const auto home = dir.path() / ("lane" + std::to_string(lane));
        const int share = kills / lanes + (lane < kills % lanes ? 1 : 0);
        results[lane] = run_lane(home, share, seed + lane);
      });
    }
  }
  int made = 0;
  int interrupted_saves = 0;
  std::uint64_t steps = 0;
  for (const auto& r : results) {
    EXPECT_EQ(r.failure, "");
    made += r.kills;
    interrupted_saves += r.interrupted_saves;
    steps += r.steps;
  }
  EXPECT_EQ(made, kills);
  std::printf("store crash test: %d kills, %d of them inside a save, %llu steps saved, in %s\n",
              made, interrupted_saves, static_cast<unsigned long long>(steps),
              dir.path().parent_path().c_str());
}

}  // namespace
}  // namespace veltor
