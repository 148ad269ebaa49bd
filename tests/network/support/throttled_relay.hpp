#pragma once
// A TCP relay in front of a test server that hands the client the server's bytes slowly, as a
// throttling network does: at most `chunk` bytes, then a pause of `interval`, again and again.
// What the client sends goes through at once.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veltor::testing {

struct Throttle {
  std::size_t chunk;
  std::chrono::milliseconds interval;
};

class ThrottledRelay {
 public:
  // Listens on 127.0.0.1:`port` and relays each connection to 127.0.0.1:`target_port`.
  ThrottledRelay(int target_port, Throttle throttle, int port = 443);
  ~ThrottledRelay();
  ThrottledRelay(const ThrottledRelay&) = delete;
  ThrottledRelay& operator=(const ThrottledRelay&) = delete;

  // Bytes handed to clients so far.
  std::size_t delivered() const { return delivered_; }

 private:
  void accept_loop();
  void relay(int client);
  bool pause();

  int target_port_;
  Throttle throttle_;
  int listen_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> delivered_{0};
  std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<int> fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace veltor::testing
