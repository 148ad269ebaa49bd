#pragma once
// The first copy's listener at work. A thread of its own takes the second copies' connections
// and reads their messages as they come, so the event loop never sees a socket: each complete
// message goes to `on_message` on that thread, still unanswered, and whoever takes it answers
// once the start has been handled. Connections from another user are closed at once; a broken
// or oversize message is dropped unanswered.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

#include "base/result.hpp"
#include "platform/linux/single_instance.hpp"
#include "platform/system_handle.hpp"

namespace veltor::platform {

class InstanceServer {
 public:
  // Must not wait for the thread that stops the server.
  using MessageHandler = std::function<void(InstanceConnection)>;

  // A second copy waits for its answer on its own side as well; these bound what a client
  // that stays silent can hold here. The deadline is checked whenever a new client connects;
  // beyond the count, the oldest waiting client is let go first.
  static constexpr auto kMessageDeadline = std::chrono::seconds(5);
  static constexpr std::size_t kMaxPending = 64;

  static Result<std::unique_ptr<InstanceServer>> start(InstanceListener listener,
                                                       MessageHandler on_message);
  ~InstanceServer() { stop(); }
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Ends the thread and waits for it, closes the connections whose message is still coming,
  // then closes and removes the socket. `on_message` is not called once this has returned.
  void stop();

 private:
  InstanceServer(InstanceListener listener, SystemHandle wake, MessageHandler on_message);
  void serve();

  InstanceListener listener_;
  SystemHandle wake_;  // written once by `stop`, to end the thread's wait
  MessageHandler on_message_;
  std::thread thread_;
};

}  // namespace veltor::platform
