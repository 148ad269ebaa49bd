// The update endpoint's answers, read against the running version 0.1.6.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "plugins/updater/update_manifest.hpp"

namespace veltor {
namespace {

// The running version; the parse result is taken without a check.
const framework::SemVer kRunning = *framework::SemVer::parse("0.1.6");

// A full manifest with one entry per platform; the expected urls below show that the linux-x86_64
// entry is the one that is read.
Json release(const std::string& version) {
  return {{"version", version},
          {"notes", "fixes"},
          {"pub_date", "2026-12-16T12:00:00Z"},
          {"platforms",
           {{"linux-x86_64", {{"url", "https://api.veltor.app/p/linux"}, {"signature", "U0lH"}}},
            {"windows-x86_64", {{"url", "https://api.veltor.app/p/win"}, {"signature", "V0lO"}}}}}};
}

// Takes the manifest by value and returns the changed copy, so cases can be built from one base
// without touching it.
Json with(Json manifest, const std::string& key, Json value) {
  manifest[key] = std::move(value);
  return manifest;
}

Json without(Json manifest, const std::string& key) {
  manifest.erase(key);
  return manifest;
}

// A manifest with no platforms, whose url and signature sit at the top level.
Json top_level(const std::string& version) {
  Json manifest = without(release(version), "platforms");
  manifest["url"] = "https://api.veltor.app/p/top";
  manifest["signature"] = "VE9Q";
  return manifest;
}

// A non-empty error means the read must fail with a message that begins with it; otherwise an
// empty version means the read succeeds with no update.
struct Case {
  const char* name;
  long status;
  std::string body;
  // Expected: an error text, or the offered version and url ("" for no update).
  std::string error;
  std::string version;
  std::string url;
};

TEST(UpdateManifest, Table) {
  const std::string no_url = "the `url` field was not set on the updater response";
  const std::string no_signature = "the `signature` field was not set on the updater response";
  const std::string no_release = "Could not fetch a valid release JSON from the remote";
  Json no_target = release("0.1.7");
  no_target["platforms"].erase("linux-x86_64");
  Json target_without_signature = release("0.1.7");
  target_without_signature["platforms"]["linux-x86_64"].erase("signature");
  Json extra = release("0.1.7");
  extra["channel"] = "beta";
  extra["platforms"]["linux-x86_64"]["size"] = 12;
  // The version moves to the "name" member, which the reader accepts as an alias.
  Json named = without(release("v0.2.0"), "version");
  named["name"] = "v0.2.0";

  // "vv0.1.7" reads as 0.1.7, so every leading v is dropped; 1.0.0-beta is above 0.1.6 and is
  // offered, while 0.1.6-rc.1 sits below 0.1.6 and is not; an older version without a url still
  // fails, so the manifest is checked whole before versions are compared.
  const std::vector<Case> cases = {
      {"204 is no update", 204, "", "", "", ""},
      {"204 with a body is still no update", 204, release("9.9.9").dump(), "", "", ""},
      {"404", 404, "not here", no_release, "", ""},
      {"500", 500, release("0.1.7").dump(), no_release, "", ""},
      {"a redirect left unfollowed", 302, "", no_release, "", ""},
      {"200 with no JSON", 200, "<html>", no_release, "", ""},
      {"200 with a JSON list", 200, "[1]", no_release, "", ""},
      {"a newer version", 200, release("0.1.7").dump(), "", "0.1.7", "https://api.veltor.app/p/linux"},
      {"leading v letters", 200, release("vv0.1.7").dump(), "", "0.1.7", "https://api.veltor.app/p/linux"},
      {"the alias name", 200, named.dump(), "", "0.2.0", "https://api.veltor.app/p/linux"},
      {"the same version", 200, release("0.1.6").dump(), "", "", ""},
      {"an older version", 200, release("0.1.5").dump(), "", "", ""},
      {"v0.1.6 is the same version", 200, release("v0.1.6").dump(), "", "", ""},
      {"a pre-release of a later version", 200, release("1.0.0-beta").dump(), "", "1.0.0-beta", "https://api.veltor.app/p/linux"},
      {"a pre-release of the running version", 200, release("0.1.6-rc.1").dump(), "", "", ""},
      {"no version", 200, without(release("0.1.7"), "version").dump(), "the `version` field was not set on the updater response", "", ""},
      {"a version that is no semantic version", 200, release("0.1").dump(), "invalid value for `version`: ", "", ""},
      {"no platforms: url at the top", 200, top_level("0.1.7").dump(), "", "0.1.7", "https://api.veltor.app/p/top"},
      {"no platforms and no url", 200, without(top_level("0.1.7"), "url").dump(), no_url, "", ""},
      {"no platforms and no signature", 200, without(top_level("0.1.7"), "signature").dump(), no_signature, "", ""},
      {"platforms without our target", 200, no_target.dump(), no_url, "", ""},
      {"platforms win over the top level", 200, with(release("0.1.7"), "url", "https://x.test/").dump(), "", "0.1.7", "https://api.veltor.app/p/linux"},
      {"our target without a signature", 200, target_without_signature.dump(), no_signature, "", ""},
      {"an older version is still read whole", 200, without(top_level("0.1.5"), "url").dump(), no_url, "", ""},
      {"a plain http package address", 200, with(top_level("0.1.7"), "url", "http://api.veltor.app/p").dump(), "invalid value for `url`: not an https address", "", ""},
      {"a bad pub_date", 200, with(release("0.1.7"), "pub_date", "16.12.2026").dump(), "invalid value for `pub_date`: unexpected character '.' at position 3", "", ""},
      {"a pub_date out of range", 200, with(release("0.1.7"), "pub_date", "2026-02-30T00:00:00Z").dump(), "invalid value for `pub_date`: the day is out of range", "", ""},
      {"a pub_date without its zone", 200, with(release("0.1.7"), "pub_date", "2026-12-16T12:00:00").dump(), "invalid value for `pub_date`: premature end of input", "", ""},
      {"notes that are no text", 200, with(release("0.1.7"), "notes", 5).dump(), "invalid value for `notes`", "", ""},
      {"extra fields are ignored", 200, extra.dump(), "", "0.1.7", "https://api.veltor.app/p/linux"},
  };
  for (const auto& c : cases) {
    auto read = read_update_manifest(c.status, c.body, kRunning);
    // Errors are compared by prefix only, so "invalid value for `version`: " matches whatever
    // detail the parser adds.
    if (!c.error.empty()) {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error().message.substr(0, c.error.size()), c.error) << c.name << ": "
                                                                          << read.error().message;
      continue;
    }
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().message;
    // Success with no value means that no update is offered.
    if (c.version.empty()) {
      EXPECT_FALSE(read->has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(read->has_value()) << c.name;
    EXPECT_EQ((*read)->version.to_string(), c.version) << c.name;
    EXPECT_EQ((*read)->url, c.url) << c.name;
  }
}

// A manifest whose member `key` is the raw JSON text `value`.
std::string manifest_with(const std::string& key, const std::string& value) {
  // Dumps the manifest without key, drops its opening brace and puts key with the raw text in
  // front, e.g. {"version":7,...}; the rest always has other members, so the comma is followed by
  // one.
  const std::string rest = without(top_level("0.1.7"), key).dump();
  return "{\"" + key + "\":" + value + "," + rest.substr(1);
}

// nested(3) is "[[[]]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Nesting beyond the bound fails the check as an unreadable manifest does, before any value
// is looked at; a value of the wrong type is named by its type, never by its text.
TEST(UpdateManifest, DeepNestingAndWrongTypes) {
  const std::string no_release = "Could not fetch a valid release JSON from the remote";
  struct TextCase {
    std::string name;
    std::string body;
    std::string error;
  };
  // Notes 511 deep sit 512 deep in the whole manifest, which is still read and then fails on its
  // type; one level more makes the whole manifest unreadable.
  std::vector<TextCase> cases = {
      {"notes 511 deep, the manifest 512", manifest_with("notes", nested(511)),
       "invalid value for `notes`: expected text, found array"},
      {"notes 512 deep, the manifest 513", manifest_with("notes", nested(512)), no_release},
      {"notes an object", manifest_with("notes", R"({"a":")" + std::string(5000, 'x') + "\"}"),
       "invalid value for `notes`: expected text, found object"},
      {"a version that is a number", manifest_with("version", "7"),
       "invalid value for `version`: expected text, found number"},
      {"a url that is true", manifest_with("url", "true"),
       "invalid value for `url`: expected text, found boolean"},
  };
  // Every string field nested 100,000 deep must fail as an unreadable manifest too.
  for (const char* key : {"notes", "version", "url", "signature", "pub_date"}) {
    cases.push_back({std::string(key) + " 100,000 deep", manifest_with(key, nested(100000)),
                     no_release});
  }
  for (const auto& c : cases) {
    auto read = read_update_manifest(200, c.body, kRunning);
    ASSERT_FALSE(read.ok()) << c.name;
    // The message must match exactly here, since a wrong type is named by its type alone.
    EXPECT_EQ(read.error().message, c.error) << c.name;
  }
}

TEST(UpdateManifest, AbsentNotesAndDateGiveEmptyTexts) {
  Json manifest = without(without(top_level("0.1.7"), "notes"), "pub_date");
  auto read = read_update_manifest(200, manifest.dump(), kRunning);
  // Both halves are checked in one assertion, so the dereferences below are only reached with a
  // value.
  ASSERT_TRUE(read.ok() && read->has_value());
  // Missing notes and pub_date read as empty texts, not as errors.
  EXPECT_EQ((*read)->notes, "");
  EXPECT_EQ((*read)->pub_date, "");
  EXPECT_EQ((*read)->signature, "VE9Q");
}

TEST(UpdateManifest, DatesOfRfc3339) {
  // Accepted: lower-case t and z, a leap second, 29 February of a leap year, fractional seconds
  // with an offset, and a space in place of T.
  for (const char* good : {"2026-12-16T12:00:00Z", "2026-12-16t12:00:00z", "2024-02-29T23:59:60Z",
                           "2026-12-16T15:00:00.123456+03:00", "2026-12-16 12:00:00-05:30"}) {
    auto read = read_update_manifest(200, with(top_level("0.1.7"), "pub_date", good).dump(), kRunning);
    EXPECT_TRUE(read.ok()) << good << ": " << read.error().message;
  }
  // Refused: 29 February of a year that is not a leap year, month 13, hour 24, an offset of 24
  // hours, a dot with no digits, a date alone and trailing text; the empty string is read as
  // absent.
  for (const char* bad : {"2025-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-12-16T24:00:00Z",
                          "2026-12-16T12:00:00+24:00", "2026-12-16T12:00:00.Z", "2026-12-16",
                          "2026-12-16T12:00:00Z trailing", ""}) {
    auto read = read_update_manifest(200, with(top_level("0.1.7"), "pub_date", bad).dump(), kRunning);
    if (std::string(bad).empty()) {
      EXPECT_TRUE(read.ok()) << "an empty date counts as absent";
      continue;
    }
    ASSERT_FALSE(read.ok()) << bad;
    // rfind from position 0 returns 0 only when the message begins with the prefix.
    EXPECT_EQ(read.error().message.rfind("invalid value for `pub_date`: ", 0), 0u) << bad;
  }
}

}  // namespace
}  // namespace veltor
