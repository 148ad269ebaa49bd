#pragma once
// The reachability probe: one browser-like HTTPS GET per site, folded into a ProbeOutcome,
// with its "DEBUG: " lines on standard output.
#include <chrono>
#include <string_view>

#include "network/probe_outcome.hpp"

namespace veltor::network {

// One per checker run; its time-out bounds each stalled read or write of a probe.
struct NetworkChecker {
  std::chrono::milliseconds timeout{5000};
};

// Probes "https://" + `domain` (a host name without scheme, port or path) with a fresh client.
// Blocks until the request and the body read are over; never fails.
ProbeOutcome check_host(const NetworkChecker& checker, std::string_view domain);

}  // namespace veltor::network
