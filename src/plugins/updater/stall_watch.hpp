#pragma once
// Tells a stalled transfer: one in which fewer than `bytes` arrived within the last `window`
// (counted from the transfer's start while it is younger than that). A count of bytes, not an
// average speed: a server that trickles a byte now and then, or sends a burst and then waits,
// cannot keep a transfer alive on less.
#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

namespace veltor {

class StallWatch {
 public:
  using Clock = std::chrono::steady_clock;

  StallWatch(std::chrono::milliseconds window, std::uint64_t bytes, Clock::time_point start);

  // `received` bytes have arrived in all by `now` (never less than before, `now` never earlier).
  bool stalled(Clock::time_point now, std::uint64_t received);

 private:
  std::chrono::milliseconds window_;
  std::uint64_t bytes_;
  Clock::time_point start_;
  // When the count grew, and to what; the first one at or before the window's start, if any,
  // then the ones inside it.
  std::deque<std::pair<Clock::time_point, std::uint64_t>> growth_;
};

}  // namespace veltor
