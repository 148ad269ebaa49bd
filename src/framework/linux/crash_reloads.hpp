#pragma once
// When the web process of a window ends, the window loads its interface again, once per
// crash; but a page that crashes it again at once would loop for ever, so reloads are bounded:
// at most `kMaxReloads` within any `kSpan`. Past that the window stays empty until the next
// quiet span.
#include <chrono>
#include <cstddef>
#include <deque>

namespace veltor::framework::gtk {

class CrashReloads {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMaxReloads = 3;
  static constexpr Clock::duration kSpan = std::chrono::minutes(1);

  // One crash at `now`: true when the interface is to be loaded again.
  bool reload_after_crash(Clock::time_point now) {
    while (!reloads_.empty() && now - reloads_.front() >= kSpan) reloads_.pop_front();
    if (reloads_.size() >= kMaxReloads) return false;
    reloads_.push_back(now);
    return true;
  }

 private:
  std::deque<Clock::time_point> reloads_;
};

}  // namespace veltor::framework::gtk
