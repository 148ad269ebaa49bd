#pragma once
// A small HTTPS/1.1 server for tests: each connection runs on a thread of its own and hands
// every request to a handler that writes whatever bytes, pauses and closes the scenario needs.
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "test_pki.hpp"

namespace veltor::testing {

struct HttpRequest {
  std::string request_line;          // "GET / HTTP/1.1"
  std::string target;                // "/"
  std::string host;                  // the Host header's value
  std::vector<std::string> headers;  // every header line, in order, without line ends
};

class HttpsTestServer;

class Exchange {
 public:
  Exchange(HttpsTestServer& server, SSL* ssl, const HttpRequest& request)
      : request(request), server_(server), ssl_(ssl) {}
  const HttpRequest& request;
  bool send(std::string_view bytes);
  // Waits, but ends early when the server stops; false then.
  bool pause(std::chrono::milliseconds duration);
  // Waits up to `limit` for the client to close the connection; true when it did.
  bool wait_for_hangup(std::chrono::milliseconds limit);

 private:
  HttpsTestServer& server_;
  SSL* ssl_;
};

// Returns true to keep the connection open for the client's next request.
using Handler = std::function<bool(Exchange&)>;

// "HTTP/1.1 <status> X" with Content-Length and the given header lines, then the body.
std::string http_response(int status, std::string_view body,
                          const std::vector<std::string>& headers = {});

class HttpsTestServer {
 public:
  // Listens on `address`:`port` (0: any free port) with `identity`'s certificate.
  HttpsTestServer(const KeyPair& identity, Handler handler, std::string address = "127.0.0.1",
                  int port = 443);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  int port() const { return port_; }
  std::vector<HttpRequest> requests() const;
  int connections() const { return connections_; }
  void stop();

 private:
  friend class Exchange;
  void accept_loop();
  void serve(int fd);

  Handler handler_;
  SSL_CTX* ctx_ = nullptr;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<HttpRequest> requests_;
  std::vector<int> open_fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace veltor::testing
