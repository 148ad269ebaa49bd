/*
 * Relays loopback TCP connections to a target port and throttles only the replies. The acceptor
 * thread polls the listening socket and starts one relay thread per client. Each relay connects to
 * the target and copies client bytes upstream on a helper thread at full speed, while it sends
 * server bytes back in chunk-sized reads with a pause after each. Every socket goes into fds_
 * under mutex_, so the destructor can shut them all down to wake blocked reads, join every thread,
 * and only then close them.
 */
#include "throttled_relay.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace veltor::testing {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    // A zero-byte send also counts as failure; MSG_NOSIGNAL turns a closed peer into an error
    // instead of a SIGPIPE.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ThrottledRelay::ThrottledRelay(int target_port, Throttle throttle, int port)
    : target_port_(target_port), throttle_(throttle) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address = loopback(port);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    throw std::runtime_error("the relay cannot listen on port " + std::to_string(port));
  }
  acceptor_ = std::thread([this] { accept_loop(); });
}

ThrottledRelay::~ThrottledRelay() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the same mutex that pause waits with, so a waiter cannot test it and
    // then miss the notification.
    stopping_ = true;
    for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
  }
  stopped_.notify_all();
  // The acceptor is joined first, so threads_ no longer grows while it is walked.
  acceptor_.join();
  for (auto& thread : threads_) thread.join();
  // These are closed only after every join, so no thread is still using a descriptor number that
  // could be reused.
  for (int fd : fds_) ::close(fd);
  ::close(listen_fd_);
}

bool ThrottledRelay::pause() {
  std::unique_lock lock(mutex_);
  return !stopped_.wait_for(lock, throttle_.interval, [&] { return stopping_.load(); });
}

void ThrottledRelay::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 50 ms timeout lets the loop see stopping_ even when no connection arrives.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    fds_.push_back(client);
    threads_.emplace_back([this, client] { relay(client); });
  }
}

void ThrottledRelay::relay(int client) {
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  {
    std::lock_guard lock(mutex_);
    // The socket is registered before connecting, so the destructor's shutdown also wakes this
    // relay.
    fds_.push_back(server);
  }
  sockaddr_in address = loopback(target_port_);
  if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::shutdown(client, SHUT_RDWR);
    return;
  }
  // Each chunk leaves at once, not when the client's delayed ACK comes.
  int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  std::thread upstream([client, server] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(client, buffer, sizeof buffer, 0)) > 0) {
      if (!write_all(server, buffer, static_cast<std::size_t>(n))) break;
    }
    ::shutdown(server, SHUT_WR);
  });
  // recv never takes more than chunk bytes. For example, chunk 100 and interval 50 ms turn a
  // 1000-byte reply into at least 10 sends and about half a second.
  std::vector<char> buffer(throttle_.chunk);
  ssize_t n;
  while (!stopping_ && (n = ::recv(server, buffer.data(), buffer.size(), 0)) > 0) {
    if (!write_all(client, buffer.data(), static_cast<std::size_t>(n))) break;
    delivered_ += static_cast<std::size_t>(n);
    if (!pause()) break;
  }
  ::shutdown(client, SHUT_RDWR);
  ::shutdown(server, SHUT_RDWR);
  upstream.join();
}

}  // namespace veltor::testing
