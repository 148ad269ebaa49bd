/*
 * Exercises SemVer::parse, to_string, compare and the comparison operators on valid strings,
 * invalid strings and a precedence chain. Each valid string must parse into the expected parts and
 * round-trip, so to_string gives back the exact input. The invalid list covers missing or extra
 * core parts, leading zeros, empty identifiers, characters outside letters, digits and hyphens,
 * surrounding whitespace and a major number one past the 64-bit limit.
 */
#include <gtest/gtest.h>

#include "framework/semver.hpp"

namespace veltor::framework {
namespace {

TEST(SemVer, ParsesValidForms) {
  struct Case {
    std::string_view text;
    std::uint64_t major, minor, patch;
    std::string_view pre, build;
  };
  // The last case is 2^64 − 1, the largest major a std::uint64_t holds; the refused list below has
  // 18446744073709551616, one past it.
  const Case cases[] = {
      {"0.1.6", 0, 1, 6, "", ""},
      {"0.0.0", 0, 0, 0, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"1.2.3-alpha", 1, 2, 3, "alpha", ""},
      {"1.2.3-alpha.1", 1, 2, 3, "alpha.1", ""},
      {"1.2.3-0.3.7", 1, 2, 3, "0.3.7", ""},
      {"1.2.3-x-y-z.--", 1, 2, 3, "x-y-z.--", ""},
      {"1.2.3+build.5", 1, 2, 3, "", "build.5"},
      {"1.2.3+001", 1, 2, 3, "", "001"},  // leading zeros are fine in build metadata
      {"1.2.3-rc.1+exp.sha.5114f85", 1, 2, 3, "rc.1", "exp.sha.5114f85"},
      {"1.0.0-alpha-a.b-c+build-1", 1, 0, 0, "alpha-a.b-c", "build-1"},
      {"18446744073709551615.0.0", 18446744073709551615ULL, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    auto v = SemVer::parse(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().message;
    EXPECT_EQ(v->major, c.major) << c.text;
    EXPECT_EQ(v->minor, c.minor) << c.text;
    EXPECT_EQ(v->patch, c.patch) << c.text;
    EXPECT_EQ(v->pre, c.pre) << c.text;
    EXPECT_EQ(v->build, c.build) << c.text;
    // The round trip shows that parse keeps the pre-release and build text as written.
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(SemVer, RefusesInvalidForms) {
  for (std::string_view text :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "v1.2.3", " 1.2.3", "1.2.3 ",
        "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b", "1.2.3-a.", "1.2.3+a..b", "1.2.3-a_b",
        "1.2.3+a+b", "1.2.3-é", "-1.2.3", "1.-2.3", "1.2.-3", "a.b.c", "1..3",
        "18446744073709551616.0.0", "1.2.3\n"}) {
    // "1.2.3-01" fails because a numeric pre-release identifier may not start with zero, while
    // "1.2.3+001" above is accepted.
    EXPECT_FALSE(SemVer::parse(text)) << '"' << text << '"';
  }
}

TEST(SemVer, OrdersByPrecedence) {
  // Each one below the next (semver.org's own example chain, and core numbers compared as
  // numbers).
  const char* chain[] = {"0.1.6",       "0.1.10",      "0.2.0",        "1.0.0-alpha",
                         "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                         "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",        "2.0.0",
                         "2.1.0",       "2.1.1",       "10.0.0"};
  // Compares each adjacent pair: 15 entries give 14 pairs.
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
    auto a = SemVer::parse(chain[i]), b = SemVer::parse(chain[i + 1]);
    ASSERT_TRUE(a && b);
    // Checking both directions tests that compare is antisymmetric; "0.1.6" before "0.1.10" shows
    // numeric ordering, where a text comparison would put "10" first.
    EXPECT_LT(compare(*a, *b), 0) << chain[i] << " < " << chain[i + 1];
    EXPECT_GT(compare(*b, *a), 0) << chain[i + 1] << " > " << chain[i];
    EXPECT_TRUE(*a < *b);
  }
  // Build metadata has no precedence; huge numeric identifiers still compare as numbers.
  EXPECT_TRUE(*SemVer::parse("1.0.0+a") == *SemVer::parse("1.0.0+b"));
  // Both identifiers exceed 2^64 − 1, so compare must order them without converting to a 64-bit
  // integer; 20 digits rank below 21.
  EXPECT_LT(compare(*SemVer::parse("1.0.0-99999999999999999999"),
                    *SemVer::parse("1.0.0-100000000000000000000")),
            0);
  // A numeric identifier ranks below an alphanumeric one.
  EXPECT_LT(compare(*SemVer::parse("1.0.0-999"), *SemVer::parse("1.0.0-a")), 0);
}

}  // namespace
}  // namespace veltor::framework
