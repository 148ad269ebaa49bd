/*
 * Parses, prints and orders semantic versions. `parse` cuts off build metadata after the first
 * '+', then the pre-release after the first '-' of what remains, checks both as dot-separated
 * identifiers, and requires exactly three numeric core parts. `compare` orders by the three
 * numbers, then puts a release after its pre-releases, then compares pre-release identifiers one
 * by one; build metadata never takes part. `to_string` rebuilds the text from the parsed fields.
 */
#include "framework/semver.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace veltor::framework {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    // With npos the rest is taken whole; "" yields one empty part and "1..2" an empty middle part,
    // which callers then reject.
    parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// A numeric core part: digits only, no leading zero, fits 64 bits.
bool parse_number(std::string_view s, std::uint64_t& out) {
  // "0" passes, "01" fails; `from_chars` fails on values beyond 2^64-1, so "18446744073709551616"
  // is refused.
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
  return error == std::errc{} && end == s.data() + s.size();
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; in a pre-release, numeric ones carry
// no leading zero.
bool valid_identifiers(std::string_view s, bool pre_release) {
  for (std::string_view part : split_dots(s)) {
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return false;
    // Only pre-release parts forbid a leading zero: build metadata such as "001" is accepted.
    if (pre_release && part.size() > 1 && part[0] == '0' && all_digits(part)) return false;
  }
  return true;
}

int compare_identifier(std::string_view a, std::string_view b) {
  const bool a_num = all_digits(a), b_num = all_digits(b);
  if (a_num && b_num) {
    // No leading zeros, so the longer number is the larger; no 64-bit limit.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // With equal lengths and no leading zeros, comparing the text gives numeric order, e.g. "19" <
    // "21".
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  if (a_num != b_num) return a_num ? -1 : 1;  // numeric identifiers sort first
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  const auto invalid = [&] {
    return fail("invalid semantic version: \"" + std::string(text) + "\"");
  };
  SemVer v;
  std::string_view rest = text;
  // '+' is split first so that a '-' in build metadata, as in "1.0.0+build-5", is not read as a
  // pre-release.
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    if (!valid_identifiers(v.build, false)) return invalid();
  }
  // Only the first '-' separates, so "1.0.0-alpha-1" has the pre-release "alpha-1".
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    v.pre = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    if (!valid_identifiers(v.pre, true)) return invalid();
  }
  const auto core = split_dots(rest);
  if (core.size() != 3 || !parse_number(core[0], v.major) || !parse_number(core[1], v.minor) ||
      !parse_number(core[2], v.patch))
    return invalid();
  return v;
}

std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

int compare(const SemVer& a, const SemVer& b) {
  const std::uint64_t core_a[] = {a.major, a.minor, a.patch};
  const std::uint64_t core_b[] = {b.major, b.minor, b.patch};
  for (int i = 0; i < 3; ++i)
    if (core_a[i] != core_b[i]) return core_a[i] < core_b[i] ? -1 : 1;
  // E.g. 1.0.0-rc.1 < 1.0.0; two versions without pre-releases and equal cores compare equal.
  if (a.pre.empty() || b.pre.empty()) {
    if (a.pre.empty() == b.pre.empty()) return 0;
    return a.pre.empty() ? 1 : -1;  // a pre-release comes before its release
  }
  const auto ai = split_dots(a.pre), bi = split_dots(b.pre);
  for (std::size_t i = 0; i < std::min(ai.size(), bi.size()); ++i)
    if (const int c = compare_identifier(ai[i], bi[i]); c != 0) return c;
  if (ai.size() == bi.size()) return 0;
  // With all shared identifiers equal, more identifiers rank higher: "alpha" < "alpha.1".
  return ai.size() < bi.size() ? -1 : 1;
}

}  // namespace veltor::framework
