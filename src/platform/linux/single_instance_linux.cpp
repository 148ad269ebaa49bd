#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/linux/single_instance.hpp"

namespace veltor::platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kAnswer = 1;

std::string errno_text() { return std::strerror(errno); }

// A folder we may keep the guard in: a real folder (no symbolic link), ours, 0700.
Result<void> check_private_dir(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return fail(dir.string() + ": " + errno_text());
  if (!S_ISDIR(st.st_mode)) return fail(dir.string() + " is not a folder");
  if (st.st_uid != ::geteuid()) return fail(dir.string() + " belongs to another user");
  if ((st.st_mode & 07777) != 0700) return fail(dir.string() + " is not private (mode 0700)");
  return {};
}

void set_timeout(int fd, int option, std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof addr.sun_path) return fail(text + ": socket path too long");
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return addr;
}

// True when this process now holds the lock; an error only when the lock cannot be tried.
Result<bool> try_lock(int lock_fd) {
  while (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    return fail("cannot lock the single-instance guard: " + errno_text());
  }
  return true;
}

// The winner's second step: a stale socket of an earlier copy may still lie there, since a
// killed copy cannot remove it. Holding the lock, we are the only one who may replace it.
Result<SystemHandle> listen_at(const fs::path& path) {
  auto addr = socket_address(path);
  if (!addr) return addr.error();
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return fail("cannot remove the stale single-instance socket: " + errno_text());
  }
  SystemHandle fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return fail("cannot create the single-instance socket: " + errno_text());
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
    return fail("cannot bind the single-instance socket: " + errno_text());
  }
  if (::listen(fd.get(), SOMAXCONN) != 0) {
    return fail("cannot listen on the single-instance socket: " + errno_text());
  }
  return fd;
}

// One attempt to reach the first copy. Empty when it is not listening (yet).
Result<std::optional<SystemHandle>> connect_to(const sockaddr_un& addr,
                                           std::chrono::milliseconds io_timeout) {
  SystemHandle fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return fail("cannot create the single-instance socket: " + errno_text());
  // Bounds a connect that waits for room in a full backlog, and the send.
  set_timeout(fd.get(), SO_SNDTIMEO, io_timeout);
  set_timeout(fd.get(), SO_RCVTIMEO, io_timeout);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    return std::optional<SystemHandle>(std::move(fd));
  }
  switch (errno) {
    case ENOENT:        // between the stale socket's removal and the bind
    case ECONNREFUSED:  // a stale socket, or not listening yet
    case EAGAIN:        // backlog full for too long
    case EINTR:
      return std::optional<SystemHandle>();
    default:
      return fail("cannot reach the running copy: " + errno_text());
  }
}

enum class HandOver { Answered, Closed };

// Sends the message and waits for the one-byte answer. Closed: the first copy let the
// connection go unanswered, as when it is killed or quits meanwhile.
Result<HandOver> hand_over(int fd, std::string_view message) {
  if (!peer_is_same_user(fd)) return fail("the single-instance socket belongs to another user");
  while (!message.empty()) {
    const ssize_t n = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return HandOver::Closed;
    if (n <= 0) return fail("the running copy did not take this start: " + errno_text());
    message.remove_prefix(static_cast<std::size_t>(n));
  }
  char answer = 0;
  ssize_t n;
  do {
    n = ::recv(fd, &answer, 1, 0);
  } while (n < 0 && errno == EINTR);
  if (n == 1) return HandOver::Answered;
  if (n == 0 || errno == ECONNRESET) return HandOver::Closed;
  return fail("the running copy did not answer this start");
}

}  // namespace

GuardLocation GuardLocation::from_environment() {
  GuardLocation where;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') where.runtime_dir = fs::path(runtime);
  return where;
}

Result<fs::path> guard_dir(std::string_view identifier, const GuardLocation& where) {
  if (where.runtime_dir && check_private_dir(*where.runtime_dir)) return *where.runtime_dir;

  const fs::path dir =
      where.fallback_base / (std::string(identifier) + "-" + std::to_string(::geteuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail("cannot create the single-instance folder " + dir.string() + ": " +
                errno_text());
  }
  // Someone else may have made it first, as a link or with other rights: never use it then.
  if (auto checked = check_private_dir(dir); !checked) {
    return fail("refusing the single-instance folder: " + checked.error().message);
  }
  return dir;
}

InstanceConnection::Status InstanceConnection::read_available() {
  if (complete_) return Status::Complete;
  char chunk[4096];
  while (true) {
    const ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return Status::Pending;
      return Status::Broken;
    }
    if (n == 0) return Status::Broken;
    const std::string_view got(chunk, static_cast<std::size_t>(n));
    const auto nul = got.find('\0');
    const std::size_t keep = nul == std::string_view::npos ? got.size() : nul;
    if (buffer_.size() + keep > kMaxMessageBytes) return Status::Broken;
    buffer_.append(got.substr(0, keep));
    if (nul != std::string_view::npos) {
      complete_ = true;
      return Status::Complete;
    }
  }
}

void InstanceConnection::answer() {
  if (fd_.valid()) (void)::send(fd_.get(), &kAnswer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

InstanceListener::InstanceListener(SystemHandle lock, SystemHandle socket, fs::path socket_path)
    : lock_(std::move(lock)), socket_(std::move(socket)), socket_path_(std::move(socket_path)) {}

std::vector<InstanceConnection> InstanceListener::accept_pending() {
  std::vector<InstanceConnection> accepted;
  while (socket_.valid()) {
    SystemHandle fd(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;  // EAGAIN: nobody else waiting; anything else: try again on the next wake-up
    }
    if (!peer_is_same_user(fd.get())) continue;
    accepted.emplace_back(std::move(fd));
  }
  return accepted;
}

void InstanceListener::close() {
  if (!socket_.valid()) return;
  socket_.reset();
  ::unlink(socket_path_.c_str());
}

Result<Claim> claim_single_instance(std::string_view identifier, std::string_view message,
                                    const GuardLocation& where, const GuardTimeouts& timeouts) {
  auto dir = guard_dir(identifier, where);
  if (!dir) return dir.error();
  const fs::path lock_path = *dir / (std::string(identifier) + "-sim");
  const fs::path socket_path = *dir / (std::string(identifier) + "-sic");
  auto addr = socket_address(socket_path);
  if (!addr) return addr.error();

  SystemHandle lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) {
    return fail("cannot open the single-instance lock " + lock_path.string() + ": " +
                errno_text());
  }

  auto deadline = Clock::now() + timeouts.connect_window;
  // A first copy that goes away while it holds our connection frees the lock soon after:
  // try again then, a few times at most.
  int closed_unanswered = 0;
  while (true) {
    auto locked = try_lock(lock.get());
    if (!locked) return locked.error();
    if (*locked) {
      auto socket = listen_at(socket_path);
      if (!socket) return socket.error();
      return Claim(std::in_place_type<InstanceListener>, std::move(lock), std::move(*socket),
                   socket_path);
    }
    auto connection = connect_to(*addr, timeouts.answer_timeout);
    if (!connection) return connection.error();
    if (*connection) {
      auto handed = hand_over((*connection)->get(), message);
      if (!handed) return handed.error();
      if (*handed == HandOver::Answered) return Claim(Forwarded{});
      if (++closed_unanswered > 3) return fail("the running copy did not answer this start");
      deadline = Clock::now() + timeouts.connect_window;
    }
    if (Clock::now() >= deadline) {
      return fail("another copy holds the single-instance guard but does not answer");
    }
    std::this_thread::sleep_for(timeouts.retry_interval);
  }
}

}  // namespace veltor::platform
