#include "payloads/fake_payloads.hpp"

#include <openssl/evp.h>

#include <stdexcept>
#include <string>

#include "payloads/client_hello.hpp"
#include "payloads/quic_initial.hpp"

namespace veltor::payloads {
namespace {

// Random-looking but fixed bytes: SHA-256 of a label, cut to `size` (at most 32).
Bytes fixed_bytes(std::string_view label, std::size_t size) {
  std::string text = "veltor fake payload: " + std::string(label);
  Bytes digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (!EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr))
    throw std::runtime_error("OpenSSL failed: SHA-256");
  digest.resize(size);
  return digest;
}

void put_transport_parameter(Bytes& out, std::uint64_t id, const Bytes& value) {
  put_varint(out, id);
  put_varint(out, value.size());
  put_bytes(out, value);
}

Bytes varint_value(std::uint64_t value) {
  Bytes out;
  put_varint(out, value);
  return out;
}

Bytes transport_parameters(const Bytes& source_id) {
  Bytes params;
  put_transport_parameter(params, 0x01, varint_value(30000));    // max_idle_timeout
  put_transport_parameter(params, 0x03, varint_value(1472));     // max_udp_payload_size
  put_transport_parameter(params, 0x04, varint_value(1048576));  // initial_max_data
  put_transport_parameter(params, 0x05, varint_value(262144));   // ..._stream_data_bidi_local
  put_transport_parameter(params, 0x06, varint_value(262144));   // ..._stream_data_bidi_remote
  put_transport_parameter(params, 0x07, varint_value(262144));   // ..._stream_data_uni
  put_transport_parameter(params, 0x08, varint_value(100));      // initial_max_streams_bidi
  put_transport_parameter(params, 0x09, varint_value(100));      // initial_max_streams_uni
  put_transport_parameter(params, 0x0f, source_id);              // initial_source_connection_id
  return params;
}

}  // namespace

Bytes tls_clienthello_fake() {
  ClientHelloShape shape;
  shape.server_name = std::string(decoy_server_name);
  shape.alpn = {"h2", "http/1.1"};
  shape.random = fixed_bytes("tls random", 32);
  shape.session_id = fixed_bytes("tls session id", 32);
  shape.key_share = fixed_bytes("tls key share", 32);
  shape.pad_to = 512;  // the 517-byte record that browsers send
  return tls_record(client_hello(shape));
}

Bytes quic_initial_fake() {
  InitialPacketShape packet;
  packet.destination_id = fixed_bytes("quic destination id", 8);
  packet.source_id = fixed_bytes("quic source id", 8);
  ClientHelloShape hello;
  hello.server_name = std::string(decoy_server_name);
  hello.alpn = {"h3"};
  hello.random = fixed_bytes("quic random", 32);
  hello.key_share = fixed_bytes("quic key share", 32);
  hello.quic = true;
  hello.quic_transport_parameters = transport_parameters(packet.source_id);
  packet.crypto = client_hello(hello);
  return client_initial_packet(packet);
}

}  // namespace veltor::payloads
