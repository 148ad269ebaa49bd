// The generated fake payloads, read back: the key derivation against RFC 9001's own vectors,
// then both files parsed field by field and the QUIC payload decrypted.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "payloads/fake_payloads.hpp"
#include "payloads/quic_initial.hpp"

namespace veltor::payloads {
namespace {

// Turns each pair of hex digits into one byte, e.g. "8394" gives {0x83, 0x94}; the i + 1 bound
// drops an odd trailing digit.
Bytes hex(std::string_view text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  return out;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty result, which then
// fails the comparisons.
Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Folder of the payload files the build produced.
const std::filesystem::path built = std::filesystem::path(VELTOR_BUILD_RESOURCES) / "main";

// A bounds-checked reader over a byte string.
class Reader {
 public:
  // The end is clamped to the buffer size, so the default SIZE_MAX means up to the end; each read
  // throws std::out_of_range instead of running past end_.
  explicit Reader(const Bytes& bytes, std::size_t from = 0, std::size_t to = SIZE_MAX)
      : bytes_(bytes), at_(from), end_(std::min(to, bytes.size())) {}
  // Reads width bytes big-endian, e.g. 03 03 with width 2 gives 0x0303.
  std::uint64_t be(int width) {
    if (at_ + width > end_) throw std::out_of_range("read past the end");
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | bytes_[at_++];
    return value;
  }
  std::uint64_t varint() {
    if (at_ >= end_) throw std::out_of_range("read past the end");
    // The top two bits of the first byte choose the length 1, 2, 4 or 8, and the mask clears them:
    // 0x40 0x25 gives width 2 and 0x4025 & 0x3fff = 37.
    int width = 1 << (bytes_[at_] >> 6);
    std::uint64_t value = be(width);
    return value & ((std::uint64_t{1} << (8 * width - 2)) - 1);
  }
  Bytes take(std::size_t n) {
    if (at_ + n > end_) throw std::out_of_range("read past the end");
    Bytes out(bytes_.begin() + at_, bytes_.begin() + at_ + n);
    at_ += n;
    return out;
  }
  std::size_t at() const { return at_; }
  std::size_t left() const { return end_ - at_; }

 private:
  // Held by reference, so a Reader must not outlive the bytes it reads.
  const Bytes& bytes_;
  std::size_t at_, end_;
};

struct ParsedHello {
  std::string server_name;
  std::vector<std::uint16_t> extension_types;
  bool has_quic_parameters = false;
};

// Parses a handshake message that must be exactly one ClientHello.
ParsedHello parse_client_hello(const Bytes& message) {
  Reader r(message);
  EXPECT_EQ(r.be(1), 0x01u) << "handshake type";
  // The 3-byte length counts everything after the 4-byte header, so the message must hold exactly
  // one ClientHello.
  EXPECT_EQ(r.be(3), message.size() - 4) << "handshake length";
  EXPECT_EQ(r.be(2), 0x0303u);
  r.take(32);
  r.take(r.be(1));  // session id
  std::size_t suites = r.be(2);
  // Cipher suites are two bytes each, so an odd length is malformed.
  EXPECT_EQ(suites % 2, 0u);
  r.take(suites);
  r.take(r.be(1));  // compression
  std::size_t extensions_length = r.be(2);
  // The extension block must end exactly where the message ends.
  EXPECT_EQ(extensions_length, r.left()) << "extensions end the message";
  ParsedHello hello;
  while (r.left() > 0) {
    auto type = static_cast<std::uint16_t>(r.be(2));
    Bytes data = r.take(r.be(2));
    hello.extension_types.push_back(type);
    if (type == 0x0039) hello.has_quic_parameters = true;
    // server_name: list length, name type 0, then the name with its own length; the list must hold
    // that one name and nothing more.
    if (type == 0x0000) {
      Reader sni(data);
      EXPECT_EQ(sni.be(2), data.size() - 2);
      EXPECT_EQ(sni.be(1), 0u) << "host_name";
      Bytes name = sni.take(sni.be(2));
      hello.server_name.assign(name.begin(), name.end());
      EXPECT_EQ(sni.left(), 0u);
    }
  }
  return hello;
}

TEST(PayloadKeys, InitialKeysMatchTheRfcVectors) {
  const Bytes dcid = hex("8394c8f03e515708");
  EXPECT_EQ(initial_secret(dcid),
            hex("7db5df06e7a69e432496adedb00851923595221596ae2ae9fb8115c1e9ed0a44"));
  struct Case {
    bool client;
    const char *secret, *key, *iv, *hp;
  } cases[] = {
      {true, "c00cf151ca5be075ed0ebfb5c80323c42d6b7db67881289af4008f1f6c357aea",
       "1f369613dd76d5467730efcbe3b1a22d", "fa044b2f42a3fd3b46fb255c",
       "9f50449e04a0e810283a1e9933adedd2"},
      {false, "3c199828fd139efd216c155ad844cc81fb82fa8d7446fa7d78be803acdda951b",
       "cf3a5331653c364c88f0f379b6067e37", "0ac1493ca1905853b0bba03e",
       "c206b8d9b9f0f37644430b490eeaa314"},
  };
  // Secret, key, IV and header-protection key are compared for the client side and then the server
  // side.
  for (const auto& c : cases) {
    auto keys = initial_keys(dcid, c.client);
    EXPECT_EQ(keys.secret, hex(c.secret)) << c.client;
    EXPECT_EQ(keys.key, hex(c.key)) << c.client;
    EXPECT_EQ(keys.iv, hex(c.iv)) << c.client;
    EXPECT_EQ(keys.hp, hex(c.hp)) << c.client;
  }
  // The client Initial's header protection mask for the RFC's sample.
  EXPECT_EQ(header_protection_mask(hex("9f50449e04a0e810283a1e9933adedd2"),
                                   hex("d1b1c98dd7689fb8ec11d242b123dc9b")),
            hex("437b9aec36"));
}

TEST(PayloadFiles, TheBuiltFilesAreWhatTheGeneratorMakes) {
  // Byte-for-byte equality means built files left over from an older generator fail here.
  EXPECT_EQ(read_file(built / "tls_clienthello_fake.bin"), tls_clienthello_fake());
  EXPECT_EQ(read_file(built / "quic_initial_fake.bin"), quic_initial_fake());
}

TEST(PayloadFiles, TlsFakeIsOneRecordHoldingAClientHelloForTheDecoyName) {
  Bytes record = read_file(built / "tls_clienthello_fake.bin");
  ASSERT_GE(record.size(), 5u);
  Reader r(record);
  EXPECT_EQ(r.be(1), 0x16u) << "handshake record";
  EXPECT_EQ(r.be(2), 0x0301u);
  // The record length must cover every byte after the 5-byte header.
  ASSERT_EQ(r.be(2), record.size() - 5) << "record length";
  Bytes message = r.take(r.left());
  ParsedHello hello = parse_client_hello(message);
  EXPECT_EQ(hello.server_name, decoy_server_name);
  EXPECT_FALSE(hello.has_quic_parameters);
  // 517 bytes: the 5-byte record header plus a 512-byte handshake message.
  EXPECT_EQ(record.size(), 517u);
}

// Removes header protection and opens the AES-128-GCM payload with the initial keys; empty
// when the tag does not verify.
std::optional<Bytes> open_client_initial(const Bytes& packet, const Bytes& dcid, std::size_t pn_offset) {
  // Client keys, since the fake is a client Initial.
  InitialKeys keys = initial_keys(dcid, true);
  // The header runs through a 4-byte packet number; the 16-byte sample starts right after it.
  Bytes header(packet.begin(), packet.begin() + pn_offset + 4);
  Bytes sample(packet.begin() + pn_offset + 4, packet.begin() + pn_offset + 20);
  Bytes mask = header_protection_mask(keys.hp, sample);
  // In a long header only the low four bits of the first byte are masked.
  header[0] ^= mask[0] & 0x0f;
  // The low two bits hold the packet-number length minus one, so 3 means 4 bytes; any other length
  // makes this return empty.
  if ((header[0] & 0x03) != 3) return std::nullopt;  // we send 4-byte packet numbers
  std::uint64_t pn = 0;
  for (int i = 0; i < 4; ++i) {
    header[pn_offset + i] ^= mask[1 + i];
    pn = pn << 8 | header[pn_offset + i];
  }
  Bytes nonce = keys.iv;
  // The packet number is XORed big-endian into the last 8 bytes of the IV, e.g. number 2 changes
  // only nonce[11], by 0x02.
  for (int i = 0; i < 8; ++i) nonce[11 - i] ^= (pn >> (8 * i)) & 0xff;

  // The last 16 bytes are the GCM tag; the ciphertext lies between the packet number and the tag.
  Bytes ciphertext(packet.begin() + pn_offset + 4, packet.end() - 16);
  Bytes tag(packet.end() - 16, packet.end());
  Bytes plain(ciphertext.size());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0, ok = 1;
  ok &= EVP_DecryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
  ok &= EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
  ok &= EVP_DecryptInit_ex(ctx, nullptr, nullptr, keys.key.data(), nonce.data());
  // The unprotected header goes in as associated data, with no output buffer.
  ok &= EVP_DecryptUpdate(ctx, nullptr, &n, header.data(), static_cast<int>(header.size()));
  ok &= EVP_DecryptUpdate(ctx, plain.data(), &n, ciphertext.data(),
                          static_cast<int>(ciphertext.size()));
  ok &= EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
  // The tag is checked here, so a change to header, ciphertext or tag makes it fail; the &= chain
  // keeps ok at 1 only if every earlier call returned 1.
  int verified = EVP_DecryptFinal_ex(ctx, plain.data() + n, &n);
  EVP_CIPHER_CTX_free(ctx);
  if (ok != 1 || verified != 1) return std::nullopt;
  return plain;
}

TEST(PayloadFiles, QuicFakeIsAnInitialWhosePayloadOpensToACryptoFrameWithAClientHello) {
  Bytes packet = read_file(built / "quic_initial_fake.bin");
  ASSERT_EQ(packet.size(), 1200u) << "a client Initial fills a 1200-byte datagram";
  Reader r(packet);
  std::uint64_t first = r.be(1);
  // 0xc0 sets the long-header and fixed bits with packet type 0, Initial.
  EXPECT_EQ(first & 0xf0, 0xc0u) << "long header, fixed bit, Initial";
  EXPECT_EQ(r.be(4), 1u) << "QUIC version 1";
  Bytes dcid = r.take(r.be(1));
  EXPECT_GE(dcid.size(), 8u);
  Bytes scid = r.take(r.be(1));
  EXPECT_LE(scid.size(), 20u);
  EXPECT_EQ(r.varint(), 0u) << "no token";
  std::uint64_t length = r.varint();
  // The length field must cover packet number, payload and tag, to the end of the datagram.
  ASSERT_EQ(length, r.left()) << "the length field covers the rest of the datagram";
  std::size_t pn_offset = r.at();

  auto plain = open_client_initial(packet, dcid, pn_offset);
  ASSERT_TRUE(plain) << "the payload does not open with the initial keys";
  Reader frames(*plain);
  // A CRYPTO frame at offset 0 carries the whole ClientHello; every byte after it must be 0, a
  // PADDING frame.
  EXPECT_EQ(frames.varint(), 0x06u) << "CRYPTO frame first";
  EXPECT_EQ(frames.varint(), 0u) << "at offset 0";
  Bytes hello_message = frames.take(frames.varint());
  while (frames.left() > 0) EXPECT_EQ(frames.be(1), 0u) << "only PADDING follows";

  ParsedHello hello = parse_client_hello(hello_message);
  EXPECT_EQ(hello.server_name, decoy_server_name);
  EXPECT_TRUE(hello.has_quic_parameters);
}

TEST(PayloadFiles, ATamperedQuicPacketDoesNotOpen) {
  Bytes packet = quic_initial_fake();
  // Flips one bit 40 bytes from the end, inside the ciphertext and clear of the 16-byte tag, so
  // the header still parses and only the tag check can reject it.
  packet[packet.size() - 40] ^= 0x01;
  Reader r(packet);
  // Skips the first byte, version, source ID, token length and length field to reach the
  // packet-number offset, keeping the destination ID for the keys.
  r.be(1);
  r.be(4);
  Bytes dcid = r.take(r.be(1));
  r.take(r.be(1));
  r.varint();
  r.varint();
  EXPECT_FALSE(open_client_initial(packet, dcid, r.at())) << "a changed byte must fail the tag";
}

}  // namespace
}  // namespace veltor::payloads
