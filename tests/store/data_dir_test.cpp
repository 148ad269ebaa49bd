/*
 * Checks platform::data_dir against a table of XDG_DATA_HOME, HOME and identifier values. Each
 * case sets both variables for one loop pass, asks for the folder, and compares it after lexical
 * normalisation, or expects an error. By the table, an absolute XDG_DATA_HOME is used as is. An
 * unset, empty or relative one falls back to HOME plus ".local/share". With no usable base, or an
 * identifier that is empty, ".." or holds a slash, the call fails.
 */
#include "platform/data_dir.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/store_test_support.hpp"

namespace veltor {
namespace {

using testing::ScopedEnv;

// One row of the table; an unset optional stands for an absent variable, shown as "(unset)" in the
// trace.
struct DataDirCase {
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::string identifier;
  std::optional<std::string> expected;  // nullopt: cannot be determined
};

TEST(DataDir, FromTheEnvironment) {
  const std::vector<DataDirCase> cases = {
      {"/x/data", "/home/u", "com.veltor.discord", "/x/data/com.veltor.discord"},
      {"/x/data/", "/home/u", "com.veltor.discord", "/x/data/com.veltor.discord"},
      {std::nullopt, "/home/u", "com.veltor.discord", "/home/u/.local/share/com.veltor.discord"},
      {"", "/home/u", "com.veltor.discord", "/home/u/.local/share/com.veltor.discord"},
      // Relative values are to be ignored.
      {"data", "/home/u", "com.veltor.discord", "/home/u/.local/share/com.veltor.discord"},
      {"/x/data", std::nullopt, "com.veltor.discord", "/x/data/com.veltor.discord"},
      {std::nullopt, std::nullopt, "com.veltor.discord", std::nullopt},
      {"", "", "com.veltor.discord", std::nullopt},
      {"rel", "home/u", "com.veltor.discord", std::nullopt},
      {"/x/data", "/home/u", "", std::nullopt},
      {"/x/data", "/home/u", "..", std::nullopt},
      {"/x/data", "/home/u", "a/b", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg_data_home.value_or("(unset)") + " | " + c.home.value_or("(unset)") + " | " +
                 c.identifier);
    // Both guards are declared inside the loop, so each case gets its own values for the call
    // below.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
    ScopedEnv home("HOME", c.home);
    auto dir = platform::data_dir(c.identifier);
    if (c.expected) {
      ASSERT_TRUE(dir.ok()) << dir.error().message;
      // Normalising lets the trailing-slash case pass: "/x/data/" joined with the identifier may
      // give "/x/data//com.veltor.discord", which normalises to "/x/data/com.veltor.discord".
      EXPECT_EQ(dir->lexically_normal(), std::filesystem::path(*c.expected));
    } else {
      EXPECT_FALSE(dir.ok());
    }
  }
}

}  // namespace
}  // namespace veltor
