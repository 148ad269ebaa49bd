#pragma once
// The probe's blocking HTTPS client, on libcurl. One call is one fresh client: redirects are
// followed here (not by libcurl) so that each hop's status line and headers can be judged
// before any body is read.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "network/transport_error.hpp"

namespace veltor::network {

struct ClientSettings {
  std::chrono::milliseconds stall_timeout{5000};     // each stalled read or write
  std::chrono::milliseconds connect_timeout{30000};  // each connection attempt
  int max_redirects = 3;                             // one more redirect is an error
  std::string user_agent;
  std::vector<std::string> headers;  // "Name: value", sent in this order after Host, User-Agent
};

// A final status below 400. The body is read only when the headers callback asked for it.
struct Response {
  std::string final_url;  // normalised, as the request address was
  bool body_read = false;
  Result<std::string> body{std::string()};
};
struct StatusError {
  long code = 0;
};
using Answer = std::variant<Response, StatusError, TransportError>;

// Called with the final address once the final response's headers are in; false stops the
// transfer before its body.
using HeadersArrived = std::function<bool(const std::string& final_url)>;

// libcurl's normal form of an absolute URL ("https://Host" -> "https://Host/").
Result<std::string> normalise_url(std::string_view url);

Answer https_get(std::string_view url, const ClientSettings& settings,
                 const HeadersArrived& on_headers);

}  // namespace veltor::network
