#pragma once
// SipHash (Aumasson and Bernstein) with a choice of rounds and of 64- or 128-bit output. The
// asset table uses SipHash-1-3 with 128-bit output; the other forms exist so the one round
// function can be checked against the published reference vectors.
#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace veltor::context {

struct Hash128 {
  std::uint64_t low = 0;   // the first eight output bytes, little-endian
  std::uint64_t high = 0;  // the last eight
  friend bool operator==(const Hash128&, const Hash128&) = default;
};

namespace siphash_detail {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;

  constexpr void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
};

constexpr std::uint64_t load_le(std::string_view bytes, std::size_t at, std::size_t count) {
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little && count == 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    return word;
  }
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i)
    word |= std::uint64_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return word;
}

template <int C, int D>
constexpr State absorb(std::uint64_t k0, std::uint64_t k1, std::string_view in, bool wide) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  if (wide) s.v1 ^= 0xee;
  auto compress = [&s](std::uint64_t m) {
    s.v3 ^= m;
    for (int i = 0; i < C; ++i) s.round();
    s.v0 ^= m;
  };
  const std::size_t full = in.size() / 8 * 8;
  for (std::size_t at = 0; at < full; at += 8) compress(load_le(in, at, 8));
  compress(load_le(in, full, in.size() - full) | (std::uint64_t(in.size() & 0xff) << 56));
  s.v2 ^= wide ? 0xee : 0xff;
  for (int i = 0; i < D; ++i) s.round();
  return s;
}

}  // namespace siphash_detail

template <int C, int D>
constexpr std::uint64_t siphash64(std::uint64_t k0, std::uint64_t k1, std::string_view in) {
  auto s = siphash_detail::absorb<C, D>(k0, k1, in, false);
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

template <int C, int D>
constexpr Hash128 siphash128(std::uint64_t k0, std::uint64_t k1, std::string_view in) {
  auto s = siphash_detail::absorb<C, D>(k0, k1, in, true);
  Hash128 out;
  out.low = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  s.v1 ^= 0xdd;
  for (int i = 0; i < D; ++i) s.round();
  out.high = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return out;
}

}  // namespace veltor::context
