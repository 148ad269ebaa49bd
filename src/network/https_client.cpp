#include "network/https_client.hpp"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "network/body_reader.hpp"

namespace veltor::network {
namespace {

using Clock = std::chrono::steady_clock;

struct CurlDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
template <class T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool header_is(std::string_view name, std::string_view wanted) {
  if (name.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = (name[i] >= 'A' && name[i] <= 'Z') ? char(name[i] + 32) : name[i];
    if (c != wanted[i]) return false;
  }
  return true;
}

// The sockets of the connection attempts that libcurl has open, each with its start. They
// outlive a hop: a connection kept alive serves the next request of the redirect chain.
struct Sockets {
  struct Attempt {
    curl_socket_t fd;
    Clock::time_point opened;
  };
  std::vector<Attempt> open;
};

std::optional<tcp_info> tcp_info_of(curl_socket_t fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
  return info;
}

// The attempt whose TCP connection is up, if any.
std::optional<tcp_info> connected_socket(const Sockets& sockets) {
  for (const auto& attempt : sockets.open) {
    auto info = tcp_info_of(attempt.fd);
    if (info && info->tcpi_state != TCP_SYN_SENT && info->tcpi_state != TCP_CLOSE) return info;
  }
  return std::nullopt;
}

curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& sockets = *static_cast<Sockets*>(user);
  const curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC,
                                    address->protocol);
  if (fd != CURL_SOCKET_BAD) sockets.open.push_back({fd, Clock::now()});
  return fd;
}

int on_close_socket(void* user, curl_socket_t fd) {
  auto& sockets = *static_cast<Sockets*>(user);
  std::erase_if(sockets.open, [fd](const Sockets::Attempt& a) { return a.fd == fd; });
  return ::close(fd);
}

// What one request of the redirect chain saw.
struct Hop {
  Hop(const ClientSettings& s, const HeadersArrived& h, Sockets& k, std::string u, bool last)
      : settings(s), on_headers(h), sockets(k), url(std::move(u)), redirects_used_up(last) {}

  const ClientSettings& settings;
  const HeadersArrived& on_headers;
  const Sockets& sockets;
  std::string url;
  bool redirects_used_up;  // every allowed redirect has been followed

  long status = 0;
  std::string location;
  std::string content_encoding;
  bool headers_done = false;
  enum class Stop { None, Redirect, ErrorStatus, Declined } stop = Stop::None;
  std::optional<BodyReader> body;

  bool connection_up = false;  // TCP is connected: the stall watch runs from here
  Clock::time_point last_activity{};
  bool stalled = false;
  bool connect_timed_out = false;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  hop.last_activity = Clock::now();
  if (hop.headers_done) return length;  // trailers of a chunked body

  if (line.starts_with("HTTP/")) {
    hop.status = 0;
    hop.location.clear();
    hop.content_encoding.clear();
    if (auto space = line.find(' '); space != std::string_view::npos) {
      hop.status = std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    }
    return length;
  }
  const std::string_view content = trim(line);
  if (!content.empty()) {
    const auto colon = content.find(':');
    if (colon == std::string_view::npos) return length;
    const std::string_view name = content.substr(0, colon);
    const std::string_view value = trim(content.substr(colon + 1));
    if (header_is(name, "location")) hop.location = value;
    if (header_is(name, "content-encoding")) hop.content_encoding = value;
    return length;
  }
  if (hop.status >= 100 && hop.status < 200) return length;  // an interim answer

  // The final status line and headers are in: a wrong count stops the transfer here, before
  // any body byte is read.
  hop.headers_done = true;
  // Once the redirects are used up, any 3xx answer is one redirect too many.
  const bool redirect_status = hop.status >= 300 && hop.status < 400;
  if ((is_followed_redirect(hop.status) && !hop.location.empty()) ||
      (redirect_status && hop.redirects_used_up)) {
    hop.stop = Hop::Stop::Redirect;
    return 0;
  }
  if (hop.status >= 400) {
    hop.stop = Hop::Stop::ErrorStatus;
    return 0;
  }
  if (!hop.on_headers(hop.url)) {
    hop.stop = Hop::Stop::Declined;
    return 0;
  }
  hop.body.emplace(hop.content_encoding);
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  hop.last_activity = Clock::now();
  if (!hop.body) return 0;
  return hop.body->feed(std::string_view(data, size * count)) ? size * count : 0;
}

int on_request(void* user, char*, char*, int, int) {
  auto& hop = *static_cast<Hop*>(user);
  hop.connection_up = true;
  hop.last_activity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

// Records and data that libcurl hands over are activity. They come whole (a TLS record of 16 KB
// only once its last byte is in), so the progress callback also asks the socket itself.
int on_traffic(CURL*, curl_infotype type, char*, size_t, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  switch (type) {
    case CURLINFO_SSL_DATA_OUT:
    case CURLINFO_SSL_DATA_IN:
    case CURLINFO_HEADER_OUT:
    case CURLINFO_HEADER_IN:
    case CURLINFO_DATA_OUT:
    case CURLINFO_DATA_IN:
      hop.connection_up = true;
      hop.last_activity = Clock::now();
      break;
    default:
      break;
  }
  return 0;
}

// libcurl has no per-read time-out; it calls this at least once a second during a transfer,
// the connection phase included. Until TCP is connected, each attempt has the connect time-out;
// from then on, the TLS handshake included, the transfer is stalled only when no byte at all
// has gone either way for the stall time-out, however slowly bytes trickle in.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& hop = *static_cast<Hop*>(user);
  const auto now = Clock::now();
  const auto info = connected_socket(hop.sockets);
  if (!hop.connection_up) {
    if (info) {
      hop.connection_up = true;
      hop.last_activity = now;
      return 0;
    }
    const auto& open = hop.sockets.open;
    const bool every_attempt_late =
        !open.empty() && std::all_of(open.begin(), open.end(), [&](const auto& attempt) {
          return now - attempt.opened >= hop.settings.connect_timeout;
        });
    if (!every_attempt_late) return 0;
    hop.connect_timed_out = true;
    return 1;
  }
  auto last = hop.last_activity;
  if (info) {
    const auto idle = std::chrono::milliseconds(
        std::min(info->tcpi_last_data_recv, info->tcpi_last_data_sent));
    last = std::max(last, now - idle);
  }
  if (now - last < hop.settings.stall_timeout) return 0;
  hop.stalled = true;
  return 1;
}

TransportError stall_error(const ClientSettings& settings) {
  return transport_error(TransportKind::Io, CURLE_OPERATION_TIMEDOUT,
                         "Operation timed out: nothing received or sent for " +
                             std::to_string(settings.stall_timeout.count()) + " milliseconds");
}

TransportError connect_timeout_error(const ClientSettings& settings) {
  return transport_error(CURLE_OPERATION_TIMEDOUT,
                         "Connection timed out after " +
                             std::to_string(settings.connect_timeout.count()) + " milliseconds");
}

TransportError url_error(CURLUcode code, std::string_view url) {
  const bool scheme = code == CURLUE_UNSUPPORTED_SCHEME || code == CURLUE_BAD_SCHEME;
  return transport_error(scheme ? TransportKind::UnsupportedScheme : TransportKind::InvalidUrl,
                         scheme ? CURLE_UNSUPPORTED_PROTOCOL : CURLE_URL_MALFORMAT,
                         std::string(curl_url_strerror(code)) + " (" + std::string(url) + ")");
}

// Sets `url` on `handle` (resolved against the address it holds) and gives its normal form.
std::variant<std::string, TransportError> set_url(CURLU* handle, std::string_view url,
                                                  unsigned int flags = 0) {
  const std::string text(url);
  if (CURLUcode rc = curl_url_set(handle, CURLUPART_URL, text.c_str(), flags); rc != CURLUE_OK) {
    return url_error(rc, url);
  }
  char* scheme = nullptr;
  char* full = nullptr;
  curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(handle, CURLUPART_URL, &full, 0);
  const std::string scheme_text = scheme ? scheme : "";
  std::string result = full ? full : "";
  curl_free(scheme);
  curl_free(full);
  if (scheme_text != "https" && scheme_text != "http") {
    return transport_error(TransportKind::UnsupportedScheme, CURLE_UNSUPPORTED_PROTOCOL,
                           "scheme \"" + scheme_text + "\" is not http or https (" + text + ")");
  }
  return result;
}

void set_common_options(CURL* easy, const ClientSettings& settings, curl_slist* headers) {
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // An empty proxy disables proxies even when the environment names one.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  // libcurl's connect time-out would cover the TLS handshake too: on_progress bounds the TCP
  // connect alone, so libcurl's is set beyond reach (0 would mean its default of 300 s).
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(std::numeric_limits<int>::max()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, 0L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  // The body is decoded by BodyReader, which knows only gzip.
  curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, on_request);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  // The TLS records reach on_traffic only in verbose mode; its text goes there too, not out.
  curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, on_traffic);
  curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
}

}  // namespace

Result<std::string> normalise_url(std::string_view url) {
  init_curl_once();
  CurlPtr<CURLU> handle(curl_url());
  auto set = set_url(handle.get(), url);
  if (auto* error = std::get_if<TransportError>(&set)) return fail(error->display);
  return std::get<std::string>(std::move(set));
}

Answer https_get(std::string_view url, const ClientSettings& settings,
                 const HeadersArrived& on_headers) {
  init_curl_once();
  CurlPtr<CURLU> address(curl_url());
  auto first = set_url(address.get(), url);
  if (auto* error = std::get_if<TransportError>(&first)) return *error;
  std::string current = std::get<std::string>(std::move(first));

  Sockets sockets;  // before the handle: its clean-up closes them through on_close_socket
  CurlPtr<CURL> easy(curl_easy_init());
  CurlPtr<curl_slist> headers;
  for (const std::string& header : settings.headers) {
    headers.reset(curl_slist_append(headers.release(), header.c_str()));
  }
  set_common_options(easy.get(), settings, headers.get());
  curl_easy_setopt(easy.get(), CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
  curl_easy_setopt(easy.get(), CURLOPT_OPENSOCKETDATA, &sockets);
  curl_easy_setopt(easy.get(), CURLOPT_CLOSESOCKETFUNCTION, on_close_socket);
  curl_easy_setopt(easy.get(), CURLOPT_CLOSESOCKETDATA, &sockets);

  for (int followed = 0;; ++followed) {
    Hop hop(settings, on_headers, sockets, current, followed == settings.max_redirects);
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy.get(), CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, detail);
    for (CURLoption option : {CURLOPT_HEADERDATA, CURLOPT_WRITEDATA, CURLOPT_PREREQDATA,
                              CURLOPT_XFERINFODATA, CURLOPT_DEBUGDATA}) {
      curl_easy_setopt(easy.get(), option, &hop);
    }
    const CURLcode code = curl_easy_perform(easy.get());
    curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, nullptr);

    if (!hop.headers_done) {
      if (hop.connect_timed_out) return connect_timeout_error(settings);
      if (hop.stalled) return stall_error(settings);
      return transport_error(code, detail);
    }
    switch (hop.stop) {
      case Hop::Stop::Redirect: {
        if (followed == settings.max_redirects) {
          return transport_error(TransportKind::Other, CURLE_TOO_MANY_REDIRECTS,
                                 "Maximum (" + std::to_string(settings.max_redirects) +
                                     ") redirects followed");
        }
        // As browsers and libcurl's own redirects do: spaces and raw bytes are percent-encoded.
        auto next = set_url(address.get(), hop.location, CURLU_URLENCODE | CURLU_ALLOW_SPACE);
        if (auto* error = std::get_if<TransportError>(&next)) return *error;
        current = std::get<std::string>(std::move(next));
        continue;
      }
      case Hop::Stop::ErrorStatus:
        return StatusError{hop.status};
      case Hop::Stop::Declined:
        return Response{hop.url, false};
      case Hop::Stop::None:
        break;
    }
    Response response{hop.url, true};
    if (code == CURLE_OK) {
      response.body = hop.body->finish();
    } else if (hop.body->error()) {
      response.body = fail(*hop.body->error());
    } else {
      response.body = fail(hop.stalled ? stall_error(settings).display
                                       : transport_error(code, detail).display);
    }
    return response;
  }
}

}  // namespace veltor::network
