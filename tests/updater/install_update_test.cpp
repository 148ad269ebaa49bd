// The install step on real file systems: a tmpfs of this test's own mount namespace, also full
// or read-only.
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "update_fixtures.hpp"
#include "plugins/updater/install_update.hpp"
#include "test_network.hpp"

namespace veltor::testing {
namespace {

namespace fs = std::filesystem;

// A folder holding "veltor-discord" (mode 0751) on a tmpfs of `size`.
fs::path program_folder(const std::string& size) {
  // The folder lives under the test's scratch directory. A tmpfs of the given size is mounted over
  // it, so space and write access can be controlled.
  const fs::path dir = TestNetwork::scratch() / "app";
  fs::create_directories(dir);
  EXPECT_EQ(::mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()), 0);
  write_text(dir / "veltor-discord", "the old program");
  // Mode 0751 is unusual, so the test can tell whether install_update keeps it.
  fs::permissions(dir / "veltor-discord", static_cast<fs::perms>(0751));
  return dir;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  // Listing the names shows that no temporary or backup file is left beside the program.
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

TEST(InstallUpdate, ReplacesTheProgramWithThePackageAndKeepsItsMode) {
  VELTOR_IN_TEST_NETWORK();
  TestNetwork net({});
  const auto dir = program_folder("1m");
  // The package is about 100 KB, which fits the 1 MB tmpfs.
  const std::string package = "the new program\n" + std::string(100000, '\x7f');
  ASSERT_TRUE(install_update(dir / "veltor-discord", bytes_of(package)).ok());
  EXPECT_EQ(read_text(dir / "veltor-discord"), package);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "veltor-discord").c_str(), &info), 0);
  // Only the permission bits (07777) are compared.
  EXPECT_EQ(info.st_mode & 07777, 0751u);
  // A single entry shows that the replacement left nothing else behind.
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"veltor-discord"});
}

TEST(InstallUpdate, AFullOrReadOnlyFolderLeavesTheOldProgram) {
  VELTOR_IN_TEST_NETWORK();
  TestNetwork net({});
  struct Case {
    const char* name;
    std::string size;
    bool read_only;
    std::string error;
  };
  // 200000 bytes cannot fit in the 64 KB tmpfs, and the second case remounts a roomy tmpfs
  // read-only.
  for (const Case& c : {Case{"full", "64k", false, "No space left on device"},
                        Case{"read-only", "1m", true, "Read-only file system"}}) {
    const auto dir = program_folder(c.size);
    if (c.read_only) {
      ASSERT_EQ(::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    // Asked ahead, a full folder still takes an empty file; a read-only one fails as the install.
    auto ahead = check_installable(dir / "veltor-discord");
    // The check succeeds on the full tmpfs and fails only on the read-only one.
    EXPECT_EQ(ahead.ok(), !c.read_only) << c.name;
    auto installed = install_update(dir / "veltor-discord", bytes_of(std::string(200000, 'n')));
    ASSERT_FALSE(installed.ok()) << c.name;
    EXPECT_NE(installed.error().message.find(c.error), std::string::npos)
        << c.name << ": " << installed.error().message;
    // Every failure message begins with the same fixed prefix.
    EXPECT_EQ(installed.error().message.rfind("cannot install the update: ", 0), 0u);
    // When the check fails, its message matches the one from the install attempt.
    if (!ahead.ok()) EXPECT_EQ(ahead.error().message, installed.error().message) << c.name;
    // The old program's text and the folder contents must be untouched after the failure.
    EXPECT_EQ(read_text(dir / "veltor-discord"), "the old program") << c.name;
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"veltor-discord"}) << c.name;
    // The unmount lets the next case mount a fresh tmpfs on the same folder.
    ASSERT_EQ(::umount(dir.c_str()), 0);
  }
}

}  // namespace
}  // namespace veltor::testing
