// The application's resource table and "plugin:resources|close", with the store's handles.
#include <gtest/gtest.h>

#include "framework/resource_table.hpp"
#include "updater_test_app.hpp"
#include "plugins/store/store_plugin.hpp"

namespace veltor::testing {
namespace {

// add gives each entry a distinct non-zero id, and get returns the entry only when both the owner
// name and the type match.
TEST(ResourceTable, EntriesBelongToThePlugInThatMadeThem) {
  framework::ResourceTable table;
  auto a = table.add("store", std::make_shared<std::string>("a"));
  auto b = table.add("updater", std::make_shared<std::string>("b"));
  EXPECT_NE(a, b);
  EXPECT_NE(a, 0u);
  ASSERT_TRUE(table.get<std::string>(a, "store"));
  EXPECT_EQ(*table.get<std::string>(a, "store"), "a");
  // The id is valid, but get asked under another plug-in's name gets nothing.
  EXPECT_FALSE(table.get<std::string>(a, "updater")) << "another plug-in's entry";
  // b holds a std::string, so asking for an int under the right owner still gets nothing.
  EXPECT_FALSE(table.get<int>(b, "updater")) << "an entry of another type";
  EXPECT_TRUE(table.close(a).ok());
  EXPECT_FALSE(table.get<std::string>(a, "store"));
  // A second close of the same id fails, and the message names that id.
  auto again = table.close(a);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message, "no resource has the id " + std::to_string(a));
  // Only b is left in the table.
  EXPECT_EQ(table.size(), 1u);
}

TEST(ResourceTable, CloseLetsGoOnlyOfTheTablesHold) {
  framework::ResourceTable table;
  auto held = std::make_shared<int>(7);
  auto rid = table.add("updater", held);
  // Two owners: held itself and the table's copy.
  EXPECT_EQ(held.use_count(), 2);
  ASSERT_TRUE(table.close(rid).ok());
  // close drops only the table's shared_ptr; the object lives on for as long as another holder
  // keeps it.
  EXPECT_EQ(held.use_count(), 1) << "a task still using it keeps it";
}

class StoreHandlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "rid-test-XXXXXX").string();
    home_ = ::mkdtemp(pattern.data());
    ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
    // The store plug-in is initialized before it is added, so its commands can be called at once.
    auto store = make_store_plugin();
    ASSERT_TRUE(store->initialize(app_.app(), nullptr).ok());
    app_.app().add_module(std::move(store));
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  std::filesystem::path home_;
  UpdaterTestApp app_{nullptr, {}, std::nullopt};
};

TEST_F(StoreHandlesTest, ClosedStoreHandlesAreReleased) {
  // before counts entries that other modules may already hold, so later checks count only the
  // store's handles.
  const auto before = app_.app().resources().size();
  std::vector<Json> rids;
  for (int i = 0; i < 1000; ++i) {
    auto created = app_.call("store", "create_store", {{"path", "store.bin"}});
    ASSERT_TRUE(created.ok) << created.value;
    rids.push_back(created.value);
  }
  // Every create_store call adds one entry, even when all of them name the same path.
  EXPECT_EQ(app_.app().resources().size(), before + 1000);
  // A value is set through the first handle before it is closed, so the test can later show that
  // the data outlives the handle.
  ASSERT_TRUE(app_.call("store", "set", {{"rid", rids[0]}, {"key", "k"}, {"value", 1}}).ok);
  for (const auto& rid : rids) {
    auto closed = app_.call("resources", "close", {{"rid", rid}});
    ASSERT_TRUE(closed.ok) << closed.value;
    // A successful close answers with JSON null.
    EXPECT_TRUE(closed.value.is_null());
  }
  EXPECT_EQ(app_.app().resources().size(), before);
  auto after = app_.call("store", "get", {{"rid", rids[0]}, {"key", "k"}});
  EXPECT_FALSE(after.ok);
  // After close, the old rid is refused, and the message holds the rid as its JSON text.
  EXPECT_EQ(after.value, "no store has the resource id " + rids[0].dump());
  // The map itself lives on: a new handle sees what the closed one set.
  auto fresh = app_.call("store", "create_store", {{"path", "store.bin"}});
  // The value set through the closed rids[0] is read back through a new handle for the same path.
  EXPECT_EQ(app_.call("store", "get", {{"rid", fresh.value}, {"key", "k"}}).value, 1);
}

TEST_F(StoreHandlesTest, CloseRejectsWhatIsNoResourceId) {
  struct Case {
    Json args;
    std::string error;
  };
  // A missing key, a string and a negative number are each refused as arguments before any lookup;
  // 4294967296 is 2^32, one past the largest 32-bit unsigned value, and is refused the same way;
  // 77777 has the right form but names no entry.
  for (const auto& c : std::vector<Case>{
           {Json::object(), "invalid args `rid` for command `close`: command close missing required key rid"},
           {{{"rid", "1"}}, "invalid args `rid` for command `close`: expected a resource id, got string"},
           {{{"rid", -3}}, "invalid args `rid` for command `close`: expected a resource id, got number"},
           {{{"rid", 4294967296}}, "invalid args `rid` for command `close`: expected a resource id, got number"},
           {{{"rid", 77777}}, "no resource has the id 77777"},
       }) {
    auto answer = app_.call("resources", "close", c.args);
    EXPECT_FALSE(answer.ok) << c.args;
    EXPECT_EQ(answer.value, c.error);
  }
}

}  // namespace
}  // namespace veltor::testing
