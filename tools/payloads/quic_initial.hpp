#pragma once
// QUIC version 1 Initial packets, protected with the initial keys derived from the destination
// connection id (HKDF-SHA256, AES-128-GCM, AES-128 header protection).
#include <string_view>

#include "payloads/bytes.hpp"

namespace veltor::payloads {

struct InitialKeys {
  Bytes secret;  // 32 bytes
  Bytes key;     // 16
  Bytes iv;      // 12
  Bytes hp;      // 16
};

Bytes hkdf_extract(const Bytes& salt, const Bytes& input_key);
// TLS 1.3 HKDF-Expand-Label with the "tls13 " prefix.
Bytes hkdf_expand_label(const Bytes& secret, std::string_view label, const Bytes& context,
                        std::size_t length);

Bytes initial_secret(const Bytes& destination_id);
InitialKeys initial_keys(const Bytes& destination_id, bool client);

// The five mask bytes that protect the first byte and the packet number.
Bytes header_protection_mask(const Bytes& hp, const Bytes& sample);

struct InitialPacketShape {
  Bytes destination_id;
  Bytes source_id;
  std::uint32_t packet_number = 0;
  // The handshake message the CRYPTO frame carries at offset 0.
  Bytes crypto;
  // A client's Initial fills a datagram of at least 1200 bytes; PADDING frames make it so.
  std::size_t datagram_size = 1200;
};

// A client Initial packet (4-byte packet number), sealed and header-protected.
Bytes client_initial_packet(const InitialPacketShape& shape);

}  // namespace veltor::payloads
