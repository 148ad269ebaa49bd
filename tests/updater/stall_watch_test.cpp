// The stall rule on arrival patterns, in milliseconds from the transfer's start: fewer than 1024
// bytes within the last 30 s.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "plugins/updater/stall_watch.hpp"

namespace veltor::testing {
namespace {

using namespace std::chrono_literals;

TEST(StallWatch, StallsWhenFewerThanTheBytesArriveWithinTheWindow) {
  struct Case {
    const char* name;
    // The byte counts add up: each one is the total received so far, not what arrived in that
    // step.
    std::vector<std::pair<int, std::uint64_t>> arrivals;  // (ms, bytes in all by then)
    int asked_at;
    bool stalled;
  };
  // At 30000 ms, "two bytes a second" has 58 bytes < 1024, so it is stalled; at 40000 ms the
  // window begins at 10000, when the total was 600, so 1700 - 600 = 1100 ≥ 1024 counts as flowing;
  // at 56001 ms the window begins at 26001, when the total was 1800, so 2700 - 1800 = 900 is a
  // stall.
  const std::vector<Case> cases = {
      {"nothing yet, inside the first window", {}, 29999, false},
      {"nothing in the first window", {}, 30000, true},
      {"two bytes a second", {{1000, 2}, {2000, 4}, {15000, 30}, {29000, 58}}, 30000, true},
      {"a kilobyte in the first window", {{100, 1024}}, 30000, false},
      {"a kilobyte, then silence past the window", {{100, 1024}}, 30101, true},
      {"a kilobyte just inside the window", {{100, 600}, {20000, 1000}, {29000, 1700}}, 40000, false},
      {"bursts spaced wider than the window", {{1000, 900}, {26000, 1800}, {51000, 2700}}, 56001, true},
      {"a steady flow", {{10000, 1000}, {20000, 2000}, {30000, 3000}, {40000, 4000}}, 50000, false},
  };
  for (const auto& c : cases) {
    const auto start = StallWatch::Clock::time_point{} + 1h;
    // Each case gets its own watch with a 30 s window and a 1024-byte minimum, all from the same
    // start.
    StallWatch watch(30s, 1024, start);
    for (const auto& [ms, total] : c.arrivals) {
      (void)watch.stalled(start + std::chrono::milliseconds(ms), total);
    }
    // The final question repeats the last total, so no new bytes arrive at the moment it is asked.
    const std::uint64_t total = c.arrivals.empty() ? 0 : c.arrivals.back().second;
    EXPECT_EQ(watch.stalled(start + std::chrono::milliseconds(c.asked_at), total), c.stalled)
        << c.name;
  }
}

}  // namespace
}  // namespace veltor::testing
