// The set-up hook and the menu's autostart toggle, on the fake engine with the real store
// file, the real autostart plug-in and the real autostart entry.
#include <gtest/gtest.h>

#include "lib/setup_app.hpp"
#include "platform/autostart_entry.hpp"
#include "platform/executable.hpp"
#include "plugins/store/store_plugin.hpp"
#include "tray_app.hpp"

namespace veltor {
namespace {

namespace fs = std::filesystem;
using testing::TrayApp;

const std::string kOn = "✓ Автозапуск";
const std::string kOff = "Автозапуск";

std::string item_text(TrayApp& t, const std::string& id) {
  return t.engine().last_tray->config.menu->get(id)->text();
}

// Clicks a menu item and returns what the handler printed.
std::string click_item(TrayApp& t, const std::string& id) {
  ::testing::internal::CaptureStdout();
  t.engine().last_tray->config.on_menu_event(framework::MenuEvent{id});
  return ::testing::internal::GetCapturedStdout();
}

Json stored(TrayApp& t) { return Json::parse(t.store_text()); }

TEST(SetupApp, FirstStartAndTwoToggles) {
  TrayApp t;
  ASSERT_TRUE(setup_app(t.app()));

  // No store file: the key is written as true and saved, and the entry made, as the check
  // mark says.
  EXPECT_EQ(t.store_text(), R"({"autostart":true})");
  auto exe = platform::executable_path();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(*platform::autostart_entry_enabled(TrayApp::kProduct, *exe));
  auto& config = t.engine().last_tray->config;
  auto items = config.menu->items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->id(), "quit");
  EXPECT_EQ(items[0]->text(), "Выход");
  EXPECT_EQ(items[1]->id(), "autostart");
  EXPECT_EQ(items[1]->text(), kOn);
  EXPECT_TRUE(config.menu_on_left_click);
  EXPECT_EQ(config.icon.rgba.data(), t.app().context().default_window_icon.rgba.data())
      << "the default window icon, unchanged and not copied";
  EXPECT_EQ(config.icon.width, 4u);

  // First toggle: off; the entry is deleted.
  EXPECT_EQ(click_item(t, "autostart"), "false\n");
  EXPECT_EQ(item_text(t, "autostart"), kOff);
  EXPECT_EQ(t.store_text(), R"({"autostart":false})");
  EXPECT_FALSE(fs::exists(t.entry_file()));

  // Second toggle: on; the entry now starts this executable.
  EXPECT_EQ(click_item(t, "autostart"), "true\n");
  EXPECT_EQ(item_text(t, "autostart"), kOn);
  EXPECT_EQ(t.store_text(), R"({"autostart":true})");
  EXPECT_TRUE(*platform::autostart_entry_enabled(TrayApp::kProduct, *exe));

  // And off again: the entry is gone.
  EXPECT_EQ(click_item(t, "autostart"), "false\n");
  EXPECT_FALSE(fs::exists(t.entry_file()));
}

TEST(SetupApp, SettingFromTheStoreFile) {
  struct Case {
    std::optional<std::string> file;  // nothing: no file
    std::string label;
    std::optional<Json> after_setup;  // nothing: the file is left byte for byte
    bool after_toggle;
  };
  const std::vector<Case> cases = {
      {std::nullopt, kOn, Json{{"autostart", true}}, false},
      {"not json at all", kOn, Json{{"autostart", true}}, false},
      {"", kOn, Json{{"autostart", true}}, false},
      {R"({"data":"x"} trailing)", kOn, Json{{"autostart", true}}, false},
      {R"({ "autostart" : false })", kOff, std::nullopt, true},
      {R"({ "autostart" : true })", kOn, std::nullopt, false},
      {R"({ "autostart" : "yes" })", kOn, std::nullopt, false},
      {R"({ "autostart" : 0 })", kOn, std::nullopt, false},
      {R"({ "autostart" : null })", kOn, std::nullopt, false},
      {R"({"data":"record","other":[1]})", kOn,
       Json{{"autostart", true}, {"data", "record"}, {"other", {1}}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.value_or("(no file)"));
    TrayApp t;
    if (c.file) t.write_store(*c.file);
    ASSERT_TRUE(setup_app(t.app()));
    EXPECT_EQ(item_text(t, "autostart"), c.label);
    if (c.after_setup) {
      EXPECT_EQ(stored(t), *c.after_setup);
    } else {
      EXPECT_EQ(t.store_text(), *c.file);
    }
    EXPECT_EQ(click_item(t, "autostart"), c.after_toggle ? "true\n" : "false\n");
    EXPECT_EQ(stored(t)["autostart"], c.after_toggle);
  }
}

// Only the start that writes the key makes the entry; with the key in the store the entry is
// left as it is, made or removed outside the program.
TEST(SetupApp, OnlyTheFirstStartMakesTheEntry) {
  struct Case {
    std::optional<std::string> file;  // nothing: no file
    bool entry_before;
    bool entry_after;
  };
  const std::vector<Case> cases = {
      {std::nullopt, false, true},
      {"damaged", false, true},
      {R"({"data":"record"})", false, true},
      {R"({"autostart":true})", false, false},
      {R"({"autostart":"yes"})", false, false},
      {R"({"autostart":false})", true, true},
      {R"({"autostart":true})", true, true},
  };
  auto exe = platform::executable_path();
  ASSERT_TRUE(exe);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.value_or("(no file)") + (c.entry_before ? ", entry" : ", no entry"));
    TrayApp t;
    if (c.file) t.write_store(*c.file);
    if (c.entry_before) {
      ASSERT_TRUE(platform::enable_autostart_entry(TrayApp::kProduct, *exe));
    }
    ASSERT_TRUE(setup_app(t.app()));
    EXPECT_EQ(fs::exists(t.entry_file()), c.entry_after);
    if (c.entry_after) {
      EXPECT_TRUE(*platform::autostart_entry_enabled(TrayApp::kProduct, *exe));
    }
  }
}

TEST(SetupApp, TogglesKeepThePagesRecord) {
  TrayApp t;
  t.write_store(R"({"data":"old record"})");
  ASSERT_TRUE(setup_app(t.app()));
  EXPECT_EQ(stored(t), (Json{{"autostart", true}, {"data", "old record"}}));

  // The page sets a new record and has not saved it yet: the toggle's save writes it.
  open_store(t.app(), "store.bin")->set("data", "new record");
  click_item(t, "autostart");
  EXPECT_EQ(stored(t), (Json{{"autostart", false}, {"data", "new record"}}));
  click_item(t, "autostart");
  EXPECT_EQ(stored(t), (Json{{"autostart", true}, {"data", "new record"}}));
}

TEST(SetupApp, FailuresOfTheStoreAndTheEntryAreIgnored) {
  TrayApp t;
  // Files where the data folder and the configuration folder should be.
  std::ofstream(t.home().root() / "data") << "x";
  std::ofstream(t.home().config_dir()) << "x";
  ASSERT_TRUE(setup_app(t.app()));
  EXPECT_EQ(item_text(t, "autostart"), kOn);

  EXPECT_EQ(click_item(t, "autostart"), "false\n");
  EXPECT_EQ(item_text(t, "autostart"), kOff);
  EXPECT_EQ(click_item(t, "autostart"), "true\n");
  EXPECT_EQ(item_text(t, "autostart"), kOn);
  EXPECT_EQ(open_store(t.app(), "store.bin")->get("autostart"), Json(true))
      << "the map keeps the value for the next save that works";
}

TEST(SetupApp, FailureOfAMenuOrTrayStepIsReturned) {
  struct Case {
    bool item, menu, tray;
    std::string error;
  };
  const std::vector<Case> cases = {
      {true, false, false, "menu item failed"},
      {false, true, false, "menu failed"},
      {false, false, true, "tray failed"},
  };
  for (const auto& c : cases) {
    TrayApp t;
    t.engine().fail_menu_item = c.item;
    t.engine().fail_menu = c.menu;
    t.engine().fail_tray = c.tray;
    auto done = setup_app(t.app());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, c.error);
    EXPECT_FALSE(t.app().tray_shown());
  }
}

TEST(SetupApp, TheAppKnowsWhetherATrayHostShowsTheIcon) {
  TrayApp t;
  EXPECT_FALSE(t.app().tray_shown());
  ASSERT_TRUE(setup_app(t.app()));
  EXPECT_TRUE(t.app().tray_shown());
  t.engine().last_tray->shown = false;
  EXPECT_FALSE(t.app().tray_shown());
}

}  // namespace
}  // namespace veltor
