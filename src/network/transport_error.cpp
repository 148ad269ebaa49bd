#include "network/transport_error.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "network/debug_line.hpp"
#include "network/unicode_lower.hpp"

namespace veltor::network {
namespace {

struct KindRow {
  CURLcode code;
  TransportKind kind;
};

// libcurl result -> kind; the comment gives the outcome. Every code not listed is Other
// (ConnectionError): among them CURLE_COULDNT_RESOLVE_HOST (a name failure reported as
// libcurl's own code), CURLE_COULDNT_CONNECT (refused or unreachable), the TLS handshake and
// certificate codes, CURLE_TOO_MANY_REDIRECTS, CURLE_WEIRD_SERVER_REPLY and the proxy codes.
// An unsupported scheme is found by our own URL check before any transfer, so libcurl's
// CURLE_UNSUPPORTED_PROTOCOL can then only mean a reply it will not speak (HTTP/0.9): Other.
constexpr std::array<KindRow, 7> kKinds{{
    {CURLE_URL_MALFORMAT, TransportKind::InvalidUrl},  // DnsError
    {CURLE_OPERATION_TIMEDOUT, TransportKind::Io},     // text rules: "timeout" -> Timeout
    {CURLE_RECV_ERROR, TransportKind::Io},             // text rules: reset -> ConnectionError
    {CURLE_SEND_ERROR, TransportKind::Io},             // text rules
    {CURLE_GOT_NOTHING, TransportKind::Io},            // text rules: other I/O -> ConnectionError
    {CURLE_PARTIAL_FILE, TransportKind::Io},           // text rules
    {CURLE_BAD_CONTENT_ENCODING, TransportKind::Io},   // text rules
}};

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
  return std::any_of(needles.begin(), needles.end(), [&](std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
  });
}

}  // namespace

TransportKind kind_of(CURLcode code) {
  for (const KindRow& row : kKinds) {
    if (row.code == code) return row.kind;
  }
  return TransportKind::Other;
}

TransportError transport_error(TransportKind kind, CURLcode name_code, std::string_view detail) {
  TransportError error;
  error.kind = kind;
  error.kind_name = curl_easy_strerror(name_code);
  error.display = error.kind_name;
  if (!detail.empty()) {
    error.display += ": ";
    error.display += detail;
  }
  return error;
}

TransportError transport_error(CURLcode code, std::string_view detail) {
  return transport_error(kind_of(code), code, detail);
}

ProbeOutcome classify_transport_error(const TransportError& error) {
  switch (error.kind) {
    case TransportKind::InvalidUrl:
    case TransportKind::UnsupportedScheme:
      debug_line("Network error: " + error.kind_name);
      return ProbeOutcome::DnsError;
    case TransportKind::Io: {
      const std::string text = to_lower_full(error.display);
      if (contains_any(text, {"timed out", "timeout"})) return ProbeOutcome::Timeout;
      if (contains_any(text, {"connection refused", "connection reset"})) {
        return ProbeOutcome::ConnectionError;
      }
      if (contains_any(text, {"connection aborted"})) return ProbeOutcome::ConnectionError;
      if (contains_any(text, {"not found", "name resolution failed", "no such host"})) {
        return ProbeOutcome::DnsError;
      }
      debug_line("Other IO error: " + error.display);
      return ProbeOutcome::ConnectionError;
    }
    case TransportKind::Other:
      break;
  }
  debug_line("Other transport error: " + error.kind_name);
  return ProbeOutcome::ConnectionError;
}

}  // namespace veltor::network
