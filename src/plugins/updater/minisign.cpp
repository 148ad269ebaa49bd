/*
 * Parses minisign key and signature files and checks them with libsodium. Each file is
 * Base64-decoded as a whole and split into lines. Its second line, and for a signature also its
 * fourth, is decoded again and its fixed-size fields are copied into arrays. verify compares the
 * key ids, checks the Ed25519 signature over the data or over its BLAKE2b hash, then checks the
 * global signature over the signature followed by the trusted comment. The string overload chains
 * parse, parse and verify, and stops at the first failure.
 */
#include "plugins/updater/minisign.hpp"

#include <sodium.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace veltor::minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text,
                                                     const char* ignore = nullptr) {
  // Room for the longest possible result, since every 4 characters decode to at most 3 bytes, plus
  // 3 spare: 56 characters give 45 bytes. Ignored line breaks only make this larger than needed.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // The whole text must be consumed. An `end` short of the text's end means characters that are
  // not Base64, and that is a failure rather than a shorter result.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), ignore, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The file's lines, without line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Dropping a trailing '\r' lets files with CRLF line ends parse. The loop stops on empty text,
    // so "a\nb\n" gives {"a", "b"} with no empty last line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The decoded file of `what`: Base64 text that may be wrapped.
Result<std::string> decode_file(std::string_view encoded, std::string_view what) {
  // Line breaks are ignored only in this outer decoding, so a wrapped file works. The inner lines
  // are decoded with no ignored characters, so any whitespace in them fails.
  auto bytes = from_base64(encoded, "\r\n");
  if (!bytes) return fail("the " + std::string(what) + " is not valid Base64");
  return std::string(bytes->begin(), bytes->end());
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& in,
               std::size_t from) {
  // The caller must ensure that from + N fits in `in`. The exact size checks below guarantee it:
  // 10 + 32 = 42 for a key and 10 + 64 = 74 for a signature.
  std::copy(in.begin() + static_cast<std::ptrdiff_t>(from),
            in.begin() + static_cast<std::ptrdiff_t>(from + N), out.begin());
}

std::string hex_key_id(const KeyId& id) {
  // minisign shows the id as a little-endian number.
  std::string text;
  char digits[3];
  // Walking the bytes from the last to the first prints the most significant byte first: bytes 01
  // 02 ... 08 give "0807060504030201".
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    std::snprintf(digits, sizeof digits, "%02X", *it);
    text += digits;
  }
  return text;
}

// sodium_init returns 1 when it has already run, so calling it before every verification is
// accepted, and only -1 counts as failure.
bool ensure_sodium() { return sodium_init() >= 0; }

}  // namespace

Result<PublicKey> parse_public_key(std::string_view encoded) {
  auto file = decode_file(encoded, "update public key");
  if (!file) return file.error();
  auto lines = lines_of(*file);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) {
    return fail("the update public key is not a minisign public key");
  }
  auto raw = from_base64(lines[1]);
  // 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key.
  if (!raw || raw->size() != 42) return fail("the update public key is not a minisign public key");
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') {
    return fail("the update public key is not an Ed25519 minisign key");
  }
  PublicKey key;
  copy_into(key.key_id, *raw, 2);
  copy_into(key.key, *raw, 10);
  return key;
}

Result<Signature> parse_signature(std::string_view encoded) {
  auto file = decode_file(encoded, "update signature");
  if (!file) return file.error();
  auto lines = lines_of(*file);
  const std::string not_a_signature = "the update signature is not a minisign signature";
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return fail(not_a_signature);
  }
  auto raw = from_base64(lines[1]);
  // 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the signature.
  if (!raw || raw->size() != 74) return fail(not_a_signature);
  Signature signature;
  if ((*raw)[0] != 'E' || ((*raw)[1] != 'd' && (*raw)[1] != 'D')) {
    return fail("the update signature uses an unknown algorithm");
  }
  signature.prehashed = (*raw)[1] == 'D';
  copy_into(signature.key_id, *raw, 2);
  copy_into(signature.signature, *raw, 10);
  // The comment text is kept exactly as it appears after the prefix, because the global signature
  // covers these bytes and any change to them makes it fail.
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = from_base64(lines[3]);
  if (!global || global->size() != 64) return fail(not_a_signature);
  copy_into(signature.global_signature, *global, 0);
  return signature;
}

Result<void> verify(std::span<const std::uint8_t> data, const PublicKey& key,
                    const Signature& signature) {
  if (!ensure_sodium()) return fail("the signature library cannot start");
  // A mismatch here is reported with both ids, which is more specific than the bare signature
  // failure it would otherwise cause.
  if (signature.key_id != key.key_id) {
    return fail("the update was signed with another key (key id " +
                hex_key_id(signature.key_id) + ", trusted " + hex_key_id(key.key_id) + ")");
  }
  // crypto_generichash_BYTES_MAX is 64, so the hash is BLAKE2b-512, the hash that "ED" signatures
  // sign.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::span<const std::uint8_t> signed_bytes = data;
  if (signature.prehashed) {
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    // signed_bytes now refers to the local digest, which lives until the end of the function.
    signed_bytes = digest;
  }
  if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes.data(),
                                  signed_bytes.size(), key.key.data()) != 0) {
    return fail("the update package's signature does not verify");
  }
  // The message of the global signature: the 64 signature bytes followed by the trusted comment's
  // bytes.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return fail("the update signature's trusted comment does not verify");
  }
  return {};
}

Result<void> verify(std::span<const std::uint8_t> data, std::string_view encoded_public_key,
                    std::string_view encoded_signature) {
  auto key = parse_public_key(encoded_public_key);
  if (!key) return key.error();
  auto signature = parse_signature(encoded_signature);
  if (!signature) return signature.error();
  return verify(data, *key, *signature);
}

}  // namespace veltor::minisign
