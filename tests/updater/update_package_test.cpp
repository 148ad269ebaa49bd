// Which verified packages may replace the running program: builds of the linker's making,
// checked against the offered and the running version.
#include <gtest/gtest.h>

#include "plugins/updater/update_package.hpp"
#include "update_fixtures.hpp"

namespace veltor::testing {
namespace {

// Parses a version text the test itself supplies; the result is dereferenced without a check, so
// every text passed here must parse.
framework::SemVer version(const std::string& text) { return *framework::SemVer::parse(text); }

TEST(UpdatePackage, OnlyTheNewerBuildOfThisProgramAtTheOfferedVersionFits) {
  // One row: the fixture file, the version the manifest offers, the version that is running, and
  // the exact message expected.
  struct Case {
    const char* name;
    std::string file;
    std::string offered;
    std::string running;
    std::string error;  // empty: it fits
  };
  const std::string newer = kNewerVersion;
  // Each row changes one thing from the first row, which fits. Offering the newer version with
  // "+other" build metadata is refused, so metadata takes part in the match. A running version
  // equal to the package's is refused, so the package must be strictly newer.
  const std::vector<Case> cases = {
      {"the newer build as offered", "newer-build", newer, kOlderVersion, ""},
      {"an older build offered as newer", "older-build", newer, kOlderVersion,
       "the package is version " + kOlderVersion + ", not the offered " + newer},
      {"the newer build offered as a later one", "newer-build", "99.0.0", kOlderVersion,
       "the package is version " + newer + ", not the offered 99.0.0"},
      {"the offered version with other build metadata", "newer-build", newer + "+other",
       kOlderVersion, "the package is version " + newer + ", not the offered " + newer + "+other"},
      {"the running version", "newer-build", newer, newer,
       "the package's version " + newer + " is not newer than the running " + newer},
      {"another program", "other-program", newer, kOlderVersion,
       "the package is a build of com.example.other, not of com.veltor.discord"},
      {"no program", "no-note", newer, kOlderVersion, "the package carries no program note"},
  };
  for (const auto& c : cases) {
    // The fixture is read as bytes and checked against this program's identifier, as the plug-in's
    // own check would be.
    auto fits = check_update_package(bytes_of(read_text(update_fixture(c.file))),
                                     "com.veltor.discord", version(c.offered), version(c.running));
    if (c.error.empty()) {
      EXPECT_TRUE(fits.ok()) << c.name << ": " << fits.error().message;
    } else {
      // ASSERT ends the test on an unexpected success, so error() is only read from a failed
      // result.
      ASSERT_FALSE(fits.ok()) << c.name;
      EXPECT_EQ(fits.error().message, c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace veltor::testing
