// Handles, the shared map, failures of the folder and the disk, and change notifications.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "plugins/store/store_registry.hpp"
#include "store/store_test_support.hpp"

namespace veltor {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

using StoreTest = testing::StoreInFolderTest;

TEST_F(StoreTest, TwoHandlesSeeOneMap) {
  auto backend = open();
  auto page = open();
  EXPECT_EQ(backend, page);
  backend->set("autostart", false);
  EXPECT_EQ(page->get("autostart"), Json(false));
  page->set("data", "U2FsdGVkX1");
  EXPECT_EQ(backend->get("data"), Json("U2FsdGVkX1"));
}

// Each side's save writes the other side's unsaved key too.
TEST_F(StoreTest, AValueSetByOneHandleIsWrittenByTheOthersSave) {
  auto backend = open();
  auto page = open();
  page->set("data", "U2FsdGVkX1record");
  backend->set("autostart", false);
  ASSERT_TRUE(backend->save().ok());
  EXPECT_EQ(read_bytes(file()), R"({"autostart":false,"data":"U2FsdGVkX1record"})");
  backend->set("autostart", true);
  ASSERT_TRUE(page->save().ok());
  EXPECT_EQ(read_bytes(file()), R"({"autostart":true,"data":"U2FsdGVkX1record"})");
}

TEST_F(StoreTest, GetGivesACopyOrNothing) {
  auto store = open();
  EXPECT_EQ(store->get("data"), std::nullopt);
  store->set("data", Json::array({1}));
  auto copy = store->get("data");
  copy->push_back(2);
  EXPECT_EQ(store->get("data"), Json::array({1}));
  // A stored null is a value, not an absent key.
  store->set("none", nullptr);
  EXPECT_EQ(store->get("none"), Json(nullptr));
}

TEST_F(StoreTest, SetAloneDoesNotWriteTheFile) {
  auto store = open();
  store->set("autostart", true);
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(StoreTest, SaveCreatesTheFolderWithItsParents) {
  auto folder = dir.path() / "share" / "deeper" / "com.veltor.discord";
  auto store = registry.open("store.bin", folder);
  store->set("autostart", true);
  ASSERT_TRUE(store->save().ok());
  EXPECT_EQ(read_bytes(folder / "store.bin"), R"({"autostart":true})");
}

TEST_F(StoreTest, UnknownDataFolderGivesAWorkingStoreWhoseSavesFail) {
  auto store = registry.open("store.bin", fail("cannot determine the data folder"));
  EXPECT_EQ(store->length(), 0u);
  store->set("autostart", true);
  EXPECT_EQ(store->get("autostart"), Json(true));
  auto saved = store->save();
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message, "cannot determine the data folder");
  EXPECT_EQ(registry.open("store.bin", fail("again")), store);
}

// A path from the page must never reach a file outside the data folder.
TEST_F(StoreTest, PathsLeavingTheDataFolderAreRefused) {
  auto outside = dir.path() / "outside.bin";
  auto folder = dir.path() / "data";
  const std::vector<std::string> paths = {"",
                                          "../outside.bin",
                                          (dir.path() / "outside.bin").string(),
                                          "a/../../outside.bin",
                                          "./x",
                                          "a//b",
                                          "a/",
                                          std::string("x\0y", 3),
                                          ".",
                                          ".."};
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(check_store_path(path).ok());
    auto store = registry.open(path, folder);
    store->set("data", "x");
    auto saved = store->save();
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message.rfind("invalid store path", 0), 0u) << saved.error().message;
  }
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_FALSE(std::filesystem::exists(folder));

  auto nested = registry.open("sub/other.bin", folder);
  nested->set("k", 1);
  ASSERT_TRUE(nested->save().ok());
  EXPECT_EQ(read_bytes(folder / "sub" / "other.bin"), R"({"k":1})");
}

// The map keeps what was set when the disk refuses, and the next good save writes it.
TEST_F(StoreTest, UnwritableFolderFailsTheSaveAndTheNextGoodSaveWritesTheMap) {
  auto blocker = dir.path() / "share";
  write_bytes(blocker, "a file where the folder should be");
  auto folder = blocker / "com.veltor.discord";
  auto store = registry.open("store.bin", folder);
  store->set("autostart", false);
  auto saved = store->save();
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().message.find(folder.string()), std::string::npos)
      << saved.error().message;
  EXPECT_EQ(store->get("autostart"), Json(false));

  std::filesystem::remove(blocker);
  ASSERT_TRUE(store->save().ok());
  EXPECT_EQ(read_bytes(folder / "store.bin"), R"({"autostart":false})");
}

// Runs `body` on a thread of its own whose file accesses are those of user nobody when we are
// root (who could read any file), so that a file of root's 0600 is one it cannot read.
void as_a_plain_user(const std::function<void()>& body) {
  std::thread([&] {
    if (::geteuid() == 0) {
      // Per thread, and leaving root drops the rights to bypass file permissions.
      ::setfsgid(65534);
      ::setfsuid(65534);
    }
    body();
  }).join();
}

// A store.bin that is there but cannot be read (here: root's, after a run with sudo) may hold
// the user's record: the store starts empty and never saves over it, until it can be read.
TEST_F(StoreTest, AFileThatCannotBeReadIsNeverSavedOver) {
  const std::string record = R"({"autostart":false,"data":"U2FsdGVkX1record"})";
  write_bytes(file(), record);
  ASSERT_EQ(::chmod(file().c_str(), ::geteuid() == 0 ? 0600 : 0000), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
  }

  as_a_plain_user([&] {
    auto store = open();
    EXPECT_EQ(store->length(), 0u);
    store->set("autostart", true);
    for (int i = 0; i < 2; ++i) {
      auto saved = store->save();
      ASSERT_FALSE(saved.ok());
      EXPECT_NE(saved.error().message.find(file().string()), std::string::npos)
          << saved.error().message;
      EXPECT_NE(saved.error().message.find("Permission denied"), std::string::npos)
          << saved.error().message;
    }
    EXPECT_FALSE(store->reload().ok());
  });
  EXPECT_EQ(read_bytes(file()), record);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"store.bin"});

  // Once it can be read, loading it brings the record back and saves go on.
  ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
  as_a_plain_user([&] {
    auto store = open();
    ASSERT_TRUE(store->reload().ok());
    EXPECT_EQ(store->get("data"), Json("U2FsdGVkX1record"));
    store->set("autostart", true);
    EXPECT_TRUE(store->save().ok());
  });
  EXPECT_EQ(Json::parse(*read_bytes(file())),
            Json::parse(R"({"autostart":true,"data":"U2FsdGVkX1record"})"));
}

// Opening must neither throw nor hang on what is not a regular file.
TEST_F(StoreTest, AFolderInPlaceOfTheFileGivesAnEmptyStoreAndAFailingSave) {
  std::filesystem::create_directories(file());
  auto store = open();
  EXPECT_EQ(store->length(), 0u);
  store->set("autostart", true);
  EXPECT_FALSE(store->save().ok());
  EXPECT_TRUE(std::filesystem::is_directory(file()));
}

TEST_F(StoreTest, APipeInPlaceOfTheFileGivesAnEmptyStore) {
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  auto store = open();
  EXPECT_EQ(store->length(), 0u);
  store->set("autostart", true);
  ASSERT_TRUE(store->save().ok());
  EXPECT_EQ(read_bytes(file()), R"({"autostart":true})");
}

// A tmpfs of a few pages at a folder of its own, unmounted at the end of the test (needs root).
class SmallTmpfs {
 public:
  SmallTmpfs(const std::filesystem::path& at, unsigned long flags) : at_(at) {
    std::filesystem::create_directories(at_);
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", flags, "size=64k") == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

// A full disk must leave the old file whole.
TEST_F(StoreTest, FullDiskLeavesTheOldFileWhole) {
  auto mount_point = dir.path() / "small";
  SmallTmpfs tmpfs(mount_point, 0);
  if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";

  auto store = registry.open("store.bin", mount_point);
  store->set("autostart", true);
  store->set("data", "U2FsdGVkX1small");
  ASSERT_TRUE(store->save().ok());
  const auto before = read_bytes(mount_point / "store.bin");

  store->set("data", std::string(256 * 1024, 'x'));
  auto saved = store->save();
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().message.find("No space left on device"), std::string::npos)
      << saved.error().message;
  EXPECT_EQ(read_bytes(mount_point / "store.bin"), before);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(mount_point)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"store.bin"});
}

// The error names the folder that refused the temporary file.
TEST_F(StoreTest, ReadOnlyFolderFailsTheSaveNamingTheFolder) {
  auto mount_point = dir.path() / "readonly";
  SmallTmpfs tmpfs(mount_point, MS_RDONLY);
  if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";

  auto store = registry.open("store.bin", mount_point);
  store->set("autostart", true);
  auto saved = store->save();
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().message.find((mount_point / ".store.bin.").string()), std::string::npos)
      << saved.error().message;
  EXPECT_NE(saved.error().message.find("Read-only file system"), std::string::npos)
      << saved.error().message;
  EXPECT_EQ(store->get("autostart"), Json(true));
}

TEST_F(StoreTest, ReloadReplacesTheMapOnlyFromAGoodFile) {
  auto store = open();
  store->set("autostart", true);
  write_bytes(file(), "damaged");
  EXPECT_FALSE(store->reload().ok());
  EXPECT_EQ(store->get("autostart"), Json(true));
  write_bytes(file(), R"({"data":"x"})");
  ASSERT_TRUE(store->reload().ok());
  EXPECT_FALSE(store->has("autostart"));
  EXPECT_EQ(store->get("data"), Json("x"));
}

TEST_F(StoreTest, ChangesAreAnnouncedWithPathKeyAndValue) {
  std::vector<StoreChange> heard;
  auto id = registry.listeners().add([&](const StoreChange& change) { heard.push_back(change); });
  auto store = open();
  store->set("autostart", true);
  store->set("data", "x");
  EXPECT_TRUE(store->remove("data"));
  EXPECT_FALSE(store->remove("data"));
  store->set("a", 1);
  store->clear();
  registry.listeners().remove(id);
  store->set("unheard", 1);

  std::vector<Json> seen;
  for (const auto& c : heard)
    seen.push_back({{"path", c.path}, {"key", c.key}, {"value", c.value}});
  EXPECT_EQ(Json(seen), Json::parse(R"([
    {"path":"store.bin","key":"autostart","value":true},
    {"path":"store.bin","key":"data","value":"x"},
    {"path":"store.bin","key":"data","value":null},
    {"path":"store.bin","key":"a","value":1},
    {"path":"store.bin","key":"a","value":null},
    {"path":"store.bin","key":"autostart","value":null}
  ])"));
}

TEST_F(StoreTest, AThrowingListenerDoesNotFailTheChange) {
  registry.listeners().add([](const StoreChange&) { throw std::runtime_error("listener"); });
  auto store = open();
  EXPECT_NO_THROW(store->set("autostart", true));
  EXPECT_EQ(store->get("autostart"), Json(true));
}

}  // namespace
}  // namespace veltor
