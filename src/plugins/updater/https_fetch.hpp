#pragma once
// One HTTPS GET for the updater, held in memory, with the bounds that keep a black-holed or
// trickling server from holding the caller for ever. Only https addresses, also on redirects;
// certificates are verified against the system's authorities.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace veltor {

struct FetchLimits {
  std::chrono::milliseconds connect{10'000};  // TCP and TLS
  std::chrono::milliseconds stall{10'000};    // fewer than `stall_bytes` arrived in this time
  std::uint64_t stall_bytes = 1;              // (1: no byte at all)
  std::chrono::milliseconds total{0};         // the whole request; 0: no bound
  std::size_t max_bytes = 1 << 20;            // announced or received
};

// Called on the fetching thread, only for a 2xx answer: once when its headers are in (the
// announced length, when there is one), then once per received chunk.
struct FetchEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> chunk;
};

struct Fetched {
  long status = 0;
  std::vector<std::uint8_t> body;
};

Result<Fetched> https_fetch(const std::string& url, const std::vector<std::string>& headers,
                            const FetchLimits& limits, const FetchEvents& events = {});

}  // namespace veltor
