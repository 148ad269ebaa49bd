#pragma once
// The two decoy payloads that the main method sends ahead of real traffic: a TLS ClientHello
// and a QUIC Initial, both for a server name that is never blocked. Built from fixed inputs,
// so every build ships the same bytes.
#include <string_view>

#include "payloads/bytes.hpp"

namespace veltor::payloads {

inline constexpr std::string_view decoy_server_name = "www.google.com";

// tls_clienthello_fake.bin: one TLS record holding a TLS 1.3 ClientHello.
Bytes tls_clienthello_fake();
// quic_initial_fake.bin: a 1200-byte QUIC version 1 Initial carrying a ClientHello.
Bytes quic_initial_fake();

}  // namespace veltor::payloads
