#pragma once
#include <cstdint>

namespace veltor::network {

// What one reachability probe found. Only Reachable counts as a pass.
enum class ProbeOutcome : std::uint8_t {
  Reachable = 0,
  ConnectionError = 1,
  Timeout = 2,
  DnsError = 3,
  Blocked = 4,
};

}  // namespace veltor::network
