// "store.bin" in the roaming application-data folder, replaced whole on each save.
#include "platform/atomic_file.hpp"
#include "platform/data_dir.hpp"
#include "plugins/store/store_registry.hpp"
#include "windows_fixture.hpp"

namespace veltor::testing {
namespace {

// Tests the store file in the roaming data folder. StoreRegistry opens store.bin in the folder
// from data_dir, save replaces the whole file through a temporary, and the first open removes the
// temporaries of interrupted saves. The fixture removes the test identifier's folder before and
// after each test, ignoring errors, so every test starts with no folder. names lists that folder
// so a test can check that no temporary was left beside store.bin.
class RoamingStore : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = platform::data_dir(identifier_);
    ASSERT_TRUE(dir.ok());
    folder_ = *dir;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::vector<std::wstring> names() const {
    std::vector<std::wstring> found;
    for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path().filename().native());
    return found;
  }

  const std::string identifier_ = "com.veltor.discord.windows-test";
  fs::path folder_;
};

TEST_F(RoamingStore, ASaveReplacesTheFileWholeAndLeavesNoTemporary) {
  StoreRegistry registry;
  auto store = registry.open("store.bin", platform::data_dir(identifier_));
  store->set("autostart", true);
  ASSERT_TRUE(store->save().ok());
  // The saved text is compact JSON, so an exact comparison works for a single key.
  EXPECT_EQ(read_text(folder_ / L"store.bin"), "{\"autostart\":true}");
  store->set("data", "кириллица");
  ASSERT_TRUE(store->save().ok());
  // The two texts are compared as parsed values, so the order of the keys does not matter.
  EXPECT_EQ(Json::parse(read_text(folder_ / L"store.bin")),
            Json::parse("{\"autostart\":true,\"data\":\"кириллица\"}"));
  EXPECT_EQ(names(), std::vector<std::wstring>{L"store.bin"});
  StoreRegistry later;
  // A fresh registry reads the file from disk, so this shows that the saved value persisted.
  EXPECT_EQ(later.open("store.bin", platform::data_dir(identifier_))->get("data"), Json("кириллица"));
}

TEST_F(RoamingStore, AFileHeldOpenByAnotherProgramIsLeftWholeAndNoTemporaryStays) {
  StoreRegistry registry;
  auto store = registry.open("store.bin", platform::data_dir(identifier_));
  store->set("autostart", true);
  ASSERT_TRUE(store->save().ok());
  {
    // Opened the way most programs open a file: sharing reads, not deletion or renaming.
    HANDLE held = ::CreateFileW((folder_ / L"store.bin").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    store->set("autostart", false);
    // The save must fail while the file is held open without delete sharing, because the
    // replacement cannot happen.
    auto saved = store->save();
    ::CloseHandle(held);
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().message.find("cannot replace"), std::string::npos) << saved.error().message;
  }
  // The old content stays whole, and the failed save's temporary has been removed.
  EXPECT_EQ(read_text(folder_ / L"store.bin"), "{\"autostart\":true}");
  EXPECT_EQ(names(), std::vector<std::wstring>{L"store.bin"});
  // Once the handle is closed, the same store saves again with the value that is still pending.
  ASSERT_TRUE(store->save().ok());
  EXPECT_EQ(read_text(folder_ / L"store.bin"), "{\"autostart\":false}");
}

TEST_F(RoamingStore, TheFirstOpeningSweepsTheTemporariesOfKilledSaves) {
  fs::create_directories(folder_);
  write_text(folder_ / L"store.bin", "{\"autostart\":false}");
  // These two names fit the pattern that gets swept: a dot, the file name, a dot, then exactly six
  // letters or digits.
  for (const wchar_t* name : {L".store.bin.a1B2c3", L".store.bin.zzzzzz"}) write_text(folder_ / name, "x");
  // Each kept name breaks that pattern once: five or seven characters, a hyphen, no leading dot,
  // or another file's name.
  const std::vector<std::wstring> kept{L".store.bin.abcde", L".store.bin.abcdefg", L".store.bin.ab-cde",
                                       L"store.bin.abcdef", L".other.bin.abcdef"};
  for (const auto& name : kept) write_text(folder_ / name, "x");
  // This directory fits the pattern but must stay, because only files are swept.
  fs::create_directories(folder_ / L".store.bin.folder");
  StoreRegistry registry;
  auto store = registry.open("store.bin", platform::data_dir(identifier_));
  EXPECT_EQ(store->get("autostart"), Json(false));
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder_ / name)) << narrow(name);
  EXPECT_TRUE(fs::is_directory(folder_ / L".store.bin.folder"));
  EXPECT_FALSE(fs::exists(folder_ / L".store.bin.a1B2c3"));
  EXPECT_FALSE(fs::exists(folder_ / L".store.bin.zzzzzz"));
}

TEST_F(RoamingStore, AFolderNameOutsideTheCodePageWorksAndNamesItselfInErrors) {
  TempFolder temp;
  const fs::path folder = temp.path() / L"Данные 数据";
  StoreRegistry registry;
  // The folder is given directly instead of coming from data_dir.
  auto store = registry.open("store.bin", Result<fs::path>(folder));
  store->set("autostart", true);
  ASSERT_TRUE(store->save().ok());
  EXPECT_EQ(read_text(folder / L"store.bin"), "{\"autostart\":true}");
  fs::remove(folder / L"store.bin");
  // A folder in the file's place makes the next save fail, and the error text must contain the
  // non-ASCII folder name intact.
  fs::create_directories(folder / L"store.bin");
  auto failed = store->save();
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().message.find("Данные 数据"), std::string::npos) << failed.error().message;
}

TEST_F(RoamingStore, AFolderInTheFilesPlaceIsNoFileAndTheSaveFails) {
  fs::create_directories(folder_ / L"store.bin");
  StoreRegistry registry;
  auto store = registry.open("store.bin", platform::data_dir(identifier_));
  // Opening does not fail because of the folder; the store just starts with no value.
  EXPECT_FALSE(store->get("autostart").has_value());
  store->set("autostart", true);
  auto saved = store->save();
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().message.find("store.bin"), std::string::npos) << saved.error().message;
  EXPECT_TRUE(fs::is_directory(folder_ / L"store.bin"));
  EXPECT_EQ(names(), std::vector<std::wstring>{L"store.bin"});
}

}  // namespace
}  // namespace veltor::testing
