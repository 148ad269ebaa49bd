#pragma once
// A transport failure of the probe client, as the classification reads it: a kind and the
// full display text (libcurl's error name, then its detail message).
#include <curl/curl.h>

#include <string>
#include <string_view>

#include "network/probe_outcome.hpp"

namespace veltor::network {

enum class TransportKind { InvalidUrl, UnsupportedScheme, Io, Other };

struct TransportError {
  TransportKind kind = TransportKind::Other;
  std::string kind_name;  // printed in the diagnostic lines
  std::string display;
};

// The one place where libcurl's result codes meet the kinds.
TransportKind kind_of(CURLcode code);

// `name` is libcurl's text for the code; `detail` (its error buffer) follows after ": ".
TransportError transport_error(CURLcode code, std::string_view detail);
TransportError transport_error(TransportKind kind, CURLcode name_code, std::string_view detail);

// Folds a transport failure into an outcome, printing the lines that go with it.
ProbeOutcome classify_transport_error(const TransportError& error);

}  // namespace veltor::network
