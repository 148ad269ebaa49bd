#include <sys/epoll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <thread>

#include "platform/linux/child_reaper.hpp"

namespace veltor::platform::linux_detail {
namespace {

// One thread waits on the pidfds of our children and reaps each one by its own pid.
class Reaper {
 public:
  Reaper() : epoll_fd_(::epoll_create1(EPOLL_CLOEXEC)) {
    // The thread takes no signals: they belong to the rest of the program.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread([this] { loop(); }).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  bool watch(pid_t child) {
    if (epoll_fd_ < 0) return false;
    // A pidfd is close-on-exec from the start.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd < 0) return false;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.u64 = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(child)) << 32) |
                     static_cast<std::uint32_t>(pidfd);
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, pidfd, &event) != 0) {
      ::close(pidfd);
      return false;
    }
    return true;
  }

 private:
  void loop() {
    epoll_event events[32];
    while (true) {
      int n = ::epoll_wait(epoll_fd_, events, 32, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      for (int i = 0; i < n; ++i) {
        auto child = static_cast<pid_t>(events[i].data.u64 >> 32);
        auto pidfd = static_cast<int>(events[i].data.u64 & 0xffffffffu);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, pidfd, nullptr);
        ::close(pidfd);
      }
    }
  }

  int epoll_fd_;
};

Reaper& reaper() {
  // Never destroyed: the thread runs for the life of the process.
  static Reaper* instance = new Reaper();
  return *instance;
}

}  // namespace

void reap_when_ended(pid_t child) {
  if (reaper().watch(child)) return;
  // No pidfd (a kernel older than 5.3): a thread of its own waits for this one child.
  std::thread([child] {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace veltor::platform::linux_detail
