#pragma once
// minisign public keys and signatures, and their verification (libsodium's Ed25519 and
// BLAKE2b). Both arrive as the Base64 text of the file minisign writes.
//
//   public key file:  "untrusted comment: ..." / Base64("Ed" | key id (8) | key (32))
//   signature file:   "untrusted comment: ..." / Base64(algorithm (2) | key id (8) | sig (64))
//                     "trusted comment: <text>" / Base64(global sig (64))
// Algorithm "Ed" signs the data itself, "ED" its BLAKE2b-512 hash; the global signature signs
// the signature followed by the trusted comment's text, so the comment cannot be changed.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace veltor::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED"
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// `encoded` is the Base64 text of the whole file.
Result<PublicKey> parse_public_key(std::string_view encoded);
Result<Signature> parse_signature(std::string_view encoded);

// Succeeds only when `signature` was made by `key` over exactly `data`, comment included.
Result<void> verify(std::span<const std::uint8_t> data, const PublicKey& key,
                    const Signature& signature);

// The three steps at once, as the updater uses them.
Result<void> verify(std::span<const std::uint8_t> data, std::string_view encoded_public_key,
                    std::string_view encoded_signature);

}  // namespace veltor::minisign
