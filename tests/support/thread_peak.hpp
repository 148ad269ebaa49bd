#pragma once
// The most threads this process held while it was watched, sampled every millisecond from
// /proc/self/task (the watcher's own thread included).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

namespace veltor::testing {

inline std::size_t process_threads() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

class ThreadPeak {
 public:
  ThreadPeak() : before_(process_threads()), sampler_([this] { sample(); }) {}
  ~ThreadPeak() { stop(); }
  ThreadPeak(const ThreadPeak&) = delete;
  ThreadPeak& operator=(const ThreadPeak&) = delete;

  // Threads there were before the watch began.
  std::size_t before() const { return before_; }
  // Ends the watch; the highest count seen, the watcher's thread included.
  std::size_t stop() {
    if (sampler_.joinable()) {
      watching_ = false;
      sampler_.join();
    }
    return peak_;
  }

 private:
  void sample() {
    while (watching_) {
      peak_ = std::max(peak_.load(), process_threads());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::size_t before_;
  std::atomic<bool> watching_{true};
  std::atomic<std::size_t> peak_{0};
  std::thread sampler_;
};

}  // namespace veltor::testing
