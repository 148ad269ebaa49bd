/*
 * Serves HTTPS for tests from a background accept thread that gives each accepted connection its
 * own thread running serve. serve completes the TLS handshake, records each request head under
 * mutex_ and passes an Exchange to the test's handler; a true return keeps the connection open for
 * another request. stop, also run by the destructor, sets stopping_, shuts the open connections
 * down and joins every thread, which also cuts Exchange::pause short.
 */
#include "https_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace veltor::testing {

// Repeats SSL_write until every byte is out; any failed write returns false, which handlers pass
// on to end the connection.
bool Exchange::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const int n = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool Exchange::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(server_.mutex_);
  // True if the full duration passed, false as soon as stop sets stopping_ and notifies stopped_.
  return !server_.stopped_.wait_for(lock, duration, [&] { return server_.stopping_.load(); });
}

bool Exchange::wait_for_hangup(std::chrono::milliseconds limit) {
  pollfd p{SSL_get_fd(ssl_), POLLIN | POLLRDHUP, 0};
  // No event within the limit means the client is still connected, so false. Otherwise a one-byte
  // read that returns 0 or an error means it hung up; if data arrived instead, that byte is
  // consumed and the answer is false.
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
  char byte;
  return SSL_read(ssl_, &byte, 1) <= 0;
}

std::string http_response(int status, std::string_view body,
                          const std::vector<std::string>& headers) {
  // The reason phrase is always X, and Content-Length is always the body size, placed before any
  // extra headers: http_response(404, "no route") gives Content-Length: 8.
  std::string text = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  for (const auto& header : headers) text += header + "\r\n";
  text += "\r\n";
  text += body;
  return text;
}

HttpsTestServer::HttpsTestServer(const KeyPair& identity, Handler handler, std::string address,
                                 int port)
    : handler_(std::move(handler)) {
  // A client that hangs up mid-answer must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (!ctx_ || SSL_CTX_use_certificate(ctx_, identity.cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx_, identity.key.get()) != 1) {
    throw std::runtime_error("cannot set up the TLS context");
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
  }
  socklen_t length = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpsTestServer::~HttpsTestServer() {
  stop();
  SSL_CTX_free(ctx_);
}

void HttpsTestServer::stop() {
  {
    std::lock_guard lock(mutex_);
    // exchange makes a second stop return at once, and shutting the open sockets down makes
    // blocked SSL_read calls in serve return.
    if (stopping_.exchange(true)) return;
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  stopped_.notify_all();
  // The acceptor is joined before threads_ is walked, because accept_loop appends to it.
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& thread : threads_) thread.join();
  ::close(listen_fd_);
}

std::vector<HttpRequest> HttpsTestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HttpsTestServer::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 50 ms poll lets the loop notice stopping_ even when no connection arrives.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Answers go out at once, as from a real server, not after the client's delayed ACK.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mutex_);
    // Checked again under the lock, so no connection is added after stop has shut the open ones
    // down.
    if (stopping_) {
      ::close(fd);
      break;
    }
    ++connections_;
    open_fds_.push_back(fd);
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

namespace {

// Reads one request head; false at the end of the connection.
bool read_request(SSL* ssl, std::string& pending, HttpRequest& request) {
  size_t end;
  // Reads until a blank line ends the head; bytes after it stay in pending for the next request,
  // and a body is never read.
  while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
    char buffer[4096];
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
  }
  const std::string head = pending.substr(0, end);
  pending.erase(0, end + 4);
  size_t start = 0;
  bool first = true;
  while (start <= head.size()) {
    size_t stop = head.find("\r\n", start);
    if (stop == std::string::npos) stop = head.size();
    std::string line = head.substr(start, stop - start);
    if (first) {
      request.request_line = line;
      const auto a = line.find(' '), b = line.rfind(' ');
      // The target lies between the first and last space: GET / HTTP/1.1 gives /.
      if (a != std::string::npos && b > a) request.target = line.substr(a + 1, b - a - 1);
      first = false;
    } else {
      if (line.rfind("Host: ", 0) == 0) request.host = line.substr(6);
      request.headers.push_back(line);
    }
    start = stop + 2;
  }
  return true;
}

}  // namespace

void HttpsTestServer::serve(int fd) {
  SSL* ssl = SSL_new(ctx_);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    std::string pending;
    HttpRequest request;
    while (!stopping_ && read_request(ssl, pending, request)) {
      {
        std::lock_guard lock(mutex_);
        // Recorded before the handler runs, so requests() lists a request even if its handler
        // fails.
        requests_.push_back(request);
      }
      Exchange exchange(*this, ssl, request);
      if (!handler_(exchange)) break;
      request = {};
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  std::lock_guard lock(mutex_);
  ::shutdown(fd, SHUT_RDWR);
  // Removed from open_fds_ under the lock before close, so stop never shuts down a descriptor
  // number that another socket has reused.
  std::erase(open_fds_, fd);
  ::close(fd);
}

}  // namespace veltor::testing
