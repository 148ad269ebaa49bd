// The round function and both output widths against the reference implementation's vectors
// (key 00 01 .. 0f, message 00 01 .. n-1, unless noted).
#include <gtest/gtest.h>

#include <string>

#include "context/siphash.hpp"

namespace veltor::context {
namespace {

constexpr std::uint64_t kK0 = 0x0706050403020100ULL;
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ULL;

std::string counting(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(char(i));
  return s;
}

// Wrappers: a template argument list's comma would split a test macro's arguments.
std::uint64_t sip24(std::string_view in) { return siphash64<2, 4>(kK0, kK1, in); }
Hash128 sip24_128(std::string_view in) { return siphash128<2, 4>(kK0, kK1, in); }
std::uint64_t sip13_zero_key(std::string_view in) { return siphash64<1, 3>(0, 0, in); }

TEST(SipHash, SipHash24With64BitOutputMatchesReference) {
  EXPECT_EQ(sip24(counting(0)), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(sip24(counting(7)), 0xab0200f58b01d137ULL);
  EXPECT_EQ(sip24(counting(8)), 0x93f5f5799a932462ULL);
  EXPECT_EQ(sip24(counting(15)), 0xa129ca6149be45e5ULL);
  EXPECT_EQ(sip24(counting(63)), 0x958a324ceb064572ULL);
}

TEST(SipHash, SipHash24With128BitOutputMatchesReference) {
  // Bytes a3 81 7f 04 ba 25 a8 e6 | 6d f6 72 14 c7 55 02 93, read little-endian.
  EXPECT_EQ(sip24_128(counting(0)),
            (Hash128{0xe6a825ba047f81a3ULL, 0x930255c71472f66dULL}));
  // da 87 c1 d8 6b 99 af 44 | 34 76 59 11 9b 22 fc 45
  EXPECT_EQ(sip24_128(counting(1)),
            (Hash128{0x44af996bd8c187daULL, 0x45fc229b11597634ULL}));
}

TEST(SipHash, SipHash13MatchesReferenceWithZeroKey) {
  EXPECT_EQ(sip13_zero_key(""), 0xd1fba762150c532cULL);
  EXPECT_EQ(sip13_zero_key("siphash"), 0x8264ceeccb16bcbeULL);
}

}  // namespace
}  // namespace veltor::context
