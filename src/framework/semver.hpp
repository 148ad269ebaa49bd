#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace veltor::framework {

// A semantic version (semver.org 2.0.0): the running version the updater compares.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // pre-release, without the "-"
  std::string build;  // build metadata, without the "+"

  static Result<SemVer> parse(std::string_view text);
  std::string to_string() const;
  // Precedence as semver.org defines it; build metadata is ignored.
  friend int compare(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer& a, const SemVer& b) { return compare(a, b) == 0; }
  friend bool operator<(const SemVer& a, const SemVer& b) { return compare(a, b) < 0; }
};

}  // namespace veltor::framework
