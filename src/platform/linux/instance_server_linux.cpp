/*
 * Runs the single-instance listener on its own thread. start creates a non-blocking eventfd as the
 * stop signal and launches serve. serve polls the eventfd, the listening socket and every
 * connection whose message is still incomplete. A completed message is moved to on_message on that
 * thread. A pending connection waits in a deque in acceptance order, trimmed by age and by count
 * only when new clients arrive. stop writes the eventfd, joins the thread and closes the listener.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <system_error>
#include <vector>

#include "platform/linux/instance_server.hpp"

namespace veltor::platform {

namespace {

using Clock = std::chrono::steady_clock;

// A connection whose message is still coming, with its acceptance time. The deque keeps acceptance
// order, so the oldest entry is at the front.
struct Waiting {
  InstanceConnection connection;
  Clock::time_point accepted;
};

}  // namespace

Result<std::unique_ptr<InstanceServer>> InstanceServer::start(InstanceListener listener,
                                                              MessageHandler on_message) {
  SystemHandle wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.valid()) {
    return fail(std::string("cannot create the single-instance wake-up: ") +
                std::strerror(errno));
  }
  std::unique_ptr<InstanceServer> server(
      new InstanceServer(std::move(listener), std::move(wake), std::move(on_message)));
  try {
    // The thread holds a raw pointer, so the server must outlive it. The destructor's call to stop
    // guarantees this by joining the thread.
    server->thread_ = std::thread([raw = server.get()] { raw->serve(); });
  } catch (const std::system_error& e) {
    return fail(std::string("cannot start the single-instance listener: ") + e.what());
  }
  return server;
}

InstanceServer::InstanceServer(InstanceListener listener, SystemHandle wake,
                               MessageHandler on_message)
    : listener_(std::move(listener)), wake_(std::move(wake)), on_message_(std::move(on_message)) {}

void InstanceServer::stop() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    (void)::write(static_cast<int>(wake_.get()), &one, sizeof one);
    thread_.join();
  }
  listener_.close();
}

void InstanceServer::serve() {
  std::deque<Waiting> waiting;
  // True while the message is still coming; a complete one is handed on, a broken one closes
  // as it goes.
  const auto still_coming = [this](InstanceConnection& connection) {
    const auto status = connection.read_available();
    if (status == InstanceConnection::Status::Pending) return true;
    if (status == InstanceConnection::Status::Complete) on_message_(std::move(connection));
    return false;
  };

  while (true) {
    // The list is rebuilt every round: index 0 is the wake-up, index 1 the listener, and index i+2
    // the i-th waiting connection.
    std::vector<pollfd> fds{{static_cast<int>(wake_.get()), POLLIN, 0},
                            {listener_.fd(), POLLIN, 0}};
    for (const auto& w : waiting) fds.push_back({w.connection.fd(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR
    // Returning destroys the deque, which closes the connections still waiting.
    if (fds[0].revents != 0) return;

    // Walking backwards means erasing entry i leaves the indices of the entries not yet visited
    // unchanged.
    for (std::size_t i = waiting.size(); i-- > 0;) {
      if (fds[i + 2].revents == 0) continue;
      if (!still_coming(waiting[i].connection)) {
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (fds[1].revents == 0) continue;

    const auto now = Clock::now();
    // For example, a client accepted six seconds ago is let go here only when some other client
    // connects.
    while (!waiting.empty() && now - waiting.front().accepted > kMessageDeadline) {
      waiting.pop_front();
    }
    for (auto& connection : listener_.accept_pending()) {
      // A burst of starts arrives with the messages already in: those go on at once, so only
      // clients that really wait count against the bound.
      if (still_coming(connection)) waiting.push_back({std::move(connection), Clock::now()});
    }
    while (waiting.size() > kMaxPending) waiting.pop_front();
  }
}

}  // namespace veltor::platform
