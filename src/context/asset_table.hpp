#pragma once
// The embedded interface files: Brotli bodies under their asset keys ("/index.html"), in a
// perfect-hash map, so a lookup computes one slot and compares one key.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "context/siphash.hpp"

namespace veltor::context {

struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> body;  // a Brotli stream
  std::uint32_t size = 0;              // bytes after decompression
};

struct Displacement {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
};

// Where a key lands. SipHash-1-3 keyed with (hash_key, 0) gives 128 bits: the top half of the
// low word picks the displacement pair, which spreads the two low 32-bit halves over the
// entries. The packer places every key with these same functions.
constexpr Hash128 asset_hash(std::string_view key, std::uint64_t hash_key) {
  return siphash128<1, 3>(hash_key, 0, key);
}

constexpr std::size_t displacement_index(const Hash128& h, std::size_t displacement_count) {
  return std::size_t((h.low >> 32) % displacement_count);
}

constexpr std::size_t displaced_slot(const Hash128& h, Displacement d, std::size_t entry_count) {
  const std::uint64_t f1 = std::uint32_t(h.low);
  const std::uint64_t f2 = std::uint32_t(h.high);
  // Below 2^64 for any 32-bit f1, f2, d1, d2: no wrap-around.
  return std::size_t((f2 + f1 * d.d1 + d.d2) % entry_count);
}

constexpr std::size_t asset_slot(std::string_view key, std::uint64_t hash_key,
                                 std::span<const Displacement> displacements,
                                 std::size_t entry_count) {
  const Hash128 h = asset_hash(key, hash_key);
  return displaced_slot(h, displacements[displacement_index(h, displacements.size())],
                        entry_count);
}

struct AssetTable {
  std::span<const AssetEntry> entries;
  std::span<const Displacement> displacements;
  std::uint64_t hash_key = 0;

  // The entry stored under exactly `key`, or null. One hash, one comparison, no allocation.
  const AssetEntry* find(std::string_view key) const;
  // The decompressed body under `key`; nothing when the key is absent or its stream is damaged.
  std::optional<std::vector<std::uint8_t>> read(std::string_view key) const;
};

// Decompresses one stored body into a buffer of its own; nothing when the stream is damaged
// or does not decompress to exactly `entry.size` bytes.
std::optional<std::vector<std::uint8_t>> decompress_body(const AssetEntry& entry);

}  // namespace veltor::context
