#pragma once
// One running copy per user. The first start claims the guard and listens; a later start
// hands its message to the first copy, waits until that copy has handled it, and ends.
// Only the same user can reach the guard, and nothing of it outlives the process that holds
// it (children started later do not inherit it).
//
// Linux: a lock file (flock) and a Unix socket beside it, in $XDG_RUNTIME_DIR when that folder
// is ours and private, else in a folder of our own under /tmp; the first copy serves the
// socket with platform/linux/instance_server.hpp. Each system's single-instance plug-in file
// uses its own guard (Windows: platform/windows/instance_window.hpp).
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "platform/system_handle.hpp"

namespace veltor::platform {

struct GuardLocation {
  // Used when it is a folder of ours with mode 0700.
  std::optional<std::filesystem::path> runtime_dir;
  // Otherwise <fallback_base>/<identifier>-<uid>, created 0700 and checked before use.
  std::filesystem::path fallback_base = "/tmp";

  static GuardLocation from_environment();
};

// Bounds for a second copy. The first copy may hold the lock without listening: not yet (it is
// between the two steps), or no more (it has begun to end, and keeps the lock until it has
// ended, which takes its window's wait for the page and, on a loaded machine, seconds more).
// The second copy keeps trying for `connect_window`, becomes the first copy itself once the
// lock comes free, and otherwise gives up with an error; it never goes on as a second full
// instance. The answer comes once the first copy's event loop runs, which on a loaded machine
// takes seconds.
struct GuardTimeouts {
  std::chrono::milliseconds connect_window{20000};
  std::chrono::milliseconds answer_timeout{30000};
  std::chrono::milliseconds retry_interval{20};
};

// The folder that holds the guard's lock and socket.
Result<std::filesystem::path> guard_dir(std::string_view identifier, const GuardLocation& where);

// A second copy's message on its way in. Reads never block. Closing it unanswered tells the
// second copy that its start was not taken.
class InstanceConnection {
 public:
  enum class Status { Pending, Complete, Broken };
  static constexpr std::size_t kMaxMessageBytes = 1 << 20;

  explicit InstanceConnection(SystemHandle fd) : fd_(std::move(fd)) {}
  int fd() const { return fd_.get(); }
  // Reads what has arrived: Complete once the terminating NUL is in, Broken on end of stream
  // before it, a read error, or a message over the size bound.
  Status read_available();
  // The bytes before the NUL, once Complete.
  const std::string& message() const { return buffer_; }
  // Tells the second copy that its start has been handled.
  void answer();
  void close() { fd_.reset(); }

 private:
  SystemHandle fd_;
  std::string buffer_;
  bool complete_ = false;
};

// The first copy's side: the held lock and the listening socket.
class InstanceListener {
 public:
  InstanceListener(SystemHandle lock, SystemHandle socket, std::filesystem::path socket_path);
  InstanceListener(InstanceListener&&) noexcept = default;
  InstanceListener& operator=(InstanceListener&&) noexcept = default;
  ~InstanceListener() { close(); }

  int fd() const { return socket_.get(); }
  bool is_open() const { return socket_.valid(); }
  // Takes every waiting connection; one from another user is closed at once.
  std::vector<InstanceConnection> accept_pending();
  // Closes and removes the socket; a start still waiting in the backlog is let go unanswered.
  // The lock stays held until the process ends, so no new first copy starts while this one is
  // still winding down.
  void close();

 private:
  SystemHandle lock_;
  SystemHandle socket_;
  std::filesystem::path socket_path_;
};

// A second copy whose message the first copy has handled.
struct Forwarded {};

using Claim = std::variant<InstanceListener, Forwarded>;

// Claims the guard named after `identifier`, or hands `message` (already encoded) to the copy
// that holds it and waits for its answer.
Result<Claim> claim_single_instance(std::string_view identifier, std::string_view message,
                                    const GuardLocation& where,
                                    const GuardTimeouts& timeouts = {});

}  // namespace veltor::platform
