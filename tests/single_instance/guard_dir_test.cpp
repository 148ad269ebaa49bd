/*
 * Checks how guard_dir picks the folder for the single-instance guard. It uses the runtime folder
 * when that folder is private to the caller, and otherwise <fallback base>/<identifier>-<euid>,
 * created with mode 0700 when missing. Each test starts from GuardFixture's fresh temporary root
 * and its 0700 runtime folder. The refusal tests expect an error, not a folder, whenever the
 * fallback path is a link, is not a folder, is open to group or others, or is owned by another
 * user.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "guard_fixture.hpp"
#include "platform/linux/single_instance.hpp"

namespace veltor::platform {
namespace {

namespace fs = std::filesystem;
using GuardDir = testing::GuardFixture;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  // lstat above does not follow a link, and the mask keeps the permission bits together with
  // setuid, setgid and sticky.
  return st.st_mode & 07777;
}

TEST_F(GuardDir, UsesThePrivateRuntimeFolder) {
  GuardLocation where{runtime_dir, root / "fallback"};
  auto dir = guard_dir(identifier, where);
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(*dir, runtime_dir);
  EXPECT_FALSE(fs::exists(root / "fallback"));
}

TEST_F(GuardDir, FallsBackToAPrivateFolderOfItsOwn) {
  // 0755 makes the runtime folder open to others, so the fallback must be chosen.
  ASSERT_EQ(::chmod(runtime_dir.c_str(), 0755), 0);
  const fs::path base = root / "base";
  fs::create_directory(base);
  const fs::path expected = base / (identifier + "-" + std::to_string(::geteuid()));

  // The loop runs once with that open runtime folder and once with none; the second pass finds the
  // folder the first one made and must accept it.
  for (const auto& runtime : {std::optional<fs::path>(runtime_dir), std::optional<fs::path>()}) {
    auto dir = guard_dir(identifier, GuardLocation{runtime, base});
    ASSERT_TRUE(dir) << dir.error().message;
    EXPECT_EQ(*dir, expected);
    EXPECT_EQ(mode_of(expected), 0700u);
  }
}

struct Refusal {
  const char* what;
  std::function<void(const fs::path& folder, const fs::path& elsewhere)> prepare;
};

TEST_F(GuardDir, RefusesAFallbackFolderItCannotTrust) {
  const std::vector<Refusal> cases{
      {"symbolic link to a private folder",
       [](const fs::path& folder, const fs::path& elsewhere) {
         fs::create_directory(elsewhere);
         ::chmod(elsewhere.c_str(), 0700);
         fs::create_directory_symlink(elsewhere, folder);
       }},
      {"open to others", [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         ::chmod(folder.c_str(), 0755);
       }},
      {"group-writable", [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         ::chmod(folder.c_str(), 0770);
       }},
      {"a file, not a folder", [](const fs::path& folder, const fs::path&) {
         std::ofstream(folder) << "x";
         ::chmod(folder.c_str(), 0700);
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own base, so an object prepared for one case cannot affect the next.
    const fs::path base = root / ("base" + std::to_string(n++));
    fs::create_directory(base);
    // This is the exact name guard_dir would use, so each prepare plants its bad object where
    // guard_dir will look.
    const fs::path folder = base / (identifier + "-" + std::to_string(::geteuid()));
    c.prepare(folder, base / "elsewhere");
    auto dir = guard_dir(identifier, GuardLocation{std::nullopt, base});
    EXPECT_FALSE(dir) << c.what;
  }
}

TEST_F(GuardDir, RefusesAFallbackFolderOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  const fs::path base = root / "base";
  fs::create_directory(base);
  // The test runs as root, so the effective uid is 0, hence the -0 suffix.
  const fs::path folder = base / (identifier + "-0");
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0700);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(guard_dir(identifier, GuardLocation{std::nullopt, base}));
  // Nor a runtime folder of another user: the fallback is taken instead.
  ASSERT_EQ(::chown(runtime_dir.c_str(), 65534, 65534), 0);
  const fs::path other_base = root / "other";
  fs::create_directory(other_base);
  // The runtime folder keeps the fixture's 0700 mode, so only its new owner makes it unusable.
  auto dir = guard_dir(identifier, GuardLocation{runtime_dir, other_base});
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(dir->parent_path(), other_base);
}

}  // namespace
}  // namespace veltor::platform
