#include "plugins/updater/stall_watch.hpp"

namespace veltor {

StallWatch::StallWatch(std::chrono::milliseconds window, std::uint64_t bytes,
                       Clock::time_point start)
    : window_(window), bytes_(bytes), start_(start) {}

bool StallWatch::stalled(Clock::time_point now, std::uint64_t received) {
  if (growth_.empty() || received > growth_.back().second) growth_.emplace_back(now, received);
  if (now - start_ < window_) return false;
  const auto window_start = now - window_;
  // Only the last growth at or before the window's start tells the count there.
  while (growth_.size() > 1 && growth_[1].first <= window_start) growth_.pop_front();
  const std::uint64_t before = growth_.front().first <= window_start ? growth_.front().second : 0;
  return received - before < bytes_;
}

}  // namespace veltor
