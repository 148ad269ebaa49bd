// The tray click and the menu's quit and unknown items, through the handlers that the set-up
// hook hands the tray.
#include <gtest/gtest.h>

#include "lib/setup_app.hpp"
#include "lib/tray_handlers.hpp"
#include "tray_app.hpp"

namespace veltor {
namespace {

using framework::ButtonState;
using framework::MouseButton;
using framework::TrayEvent;
using framework::TrayEventKind;
using testing::TrayApp;

// Every case uses a fresh TrayApp, so visibility, focus and the request count never carry over
// from an earlier case.
TEST(TrayClick, OnlyTheReleaseOfALeftClickShowsAndFocusesTheWindow) {
  struct Case {
    TrayEvent event;
    bool shows;
  };
  const std::vector<Case> cases = {
      {{TrayEventKind::Click, MouseButton::Left, ButtonState::Up}, true},
      {{TrayEventKind::Click, MouseButton::Left, ButtonState::Down}, false},
      {{TrayEventKind::Click, MouseButton::Right, ButtonState::Up}, false},
      {{TrayEventKind::Click, MouseButton::Right, ButtonState::Down}, false},
      {{TrayEventKind::Click, MouseButton::Middle, ButtonState::Up}, false},
      {{TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Up}, false},
      {{TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Down}, false},
      {{TrayEventKind::Enter, MouseButton::Left, ButtonState::Up}, false},
      {{TrayEventKind::Move, MouseButton::Left, ButtonState::Up}, false},
      {{TrayEventKind::Leave, MouseButton::Left, ButtonState::Up}, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    TrayApp t;
    ASSERT_TRUE(setup_app(t.app()));
    // This calls the tray handler that setup_app handed the engine, with the event built in the
    // case. No real tray is involved.
    t.engine().last_tray->config.on_tray_event(cases[i].event);
    EXPECT_EQ(t.window()->is_visible(), cases[i].shows);
    EXPECT_EQ(t.window()->is_focused(), cases[i].shows);
    EXPECT_EQ(t.window()->focus_requests, cases[i].shows ? 1 : 0);
  }
}

TEST(TrayClick, WithoutWindowMainNothingHappens) {
  TrayApp t;
  // Emptying the windows and then creating only "other" leaves no "main" window. Clearing
  // looked_up keeps only the lookups that the handler makes.
  t.engine().windows.clear();
  framework::WindowConfig config;
  config.label = "other";
  config.visible = false;
  ASSERT_TRUE(t.engine().create_window(config));
  t.engine().looked_up.clear();
  handle_tray_click(t.app(), {TrayEventKind::Click, MouseButton::Left, ButtonState::Up});
  // The handler looks up "main" once, finds nothing, and touches no other window.
  EXPECT_EQ(t.engine().looked_up, std::vector<std::string>{"main"});
  auto* other = t.engine().fake_window("other");
  EXPECT_EQ(other->show_requests, 0);
  EXPECT_EQ(other->focus_requests, 0);
  EXPECT_FALSE(other->is_visible());
}

TEST(TrayMenu, QuitEndsWithCodeZeroAndPrintsNothing) {
  TrayApp t;
  ASSERT_TRUE(setup_app(t.app()));
  ::testing::internal::CaptureStdout();
  t.engine().last_tray->config.on_menu_event({"quit"});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(t.engine().exit_code, 0);
}

TEST(TrayMenu, AnyOtherIdIsReportedAsNotHandled) {
  struct Case {
    std::string id;
    std::string line;
  };
  // The id is printed inside MenuId("…") with quotes and backslashes escaped by a backslash. For
  // example, say "hi" becomes MenuId("say \"hi\""), and the empty id gives MenuId("").
  const std::vector<Case> cases = {
      {"settings", "menu item MenuId(\"settings\") not handled\n"},
      {"say \"hi\"", "menu item MenuId(\"say \\\"hi\\\"\") not handled\n"},
      {"back\\slash", "menu item MenuId(\"back\\\\slash\") not handled\n"},
      {"", "menu item MenuId(\"\") not handled\n"},
  };
  // One app serves every case, so each unhandled id must leave it running.
  TrayApp t;
  ASSERT_TRUE(setup_app(t.app()));
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    t.engine().last_tray->config.on_menu_event({c.id});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
  }
  // No unhandled id sets an exit code.
  EXPECT_FALSE(t.engine().exit_code.has_value());
  // The autostart item keeps its original label.
  EXPECT_EQ(t.engine().last_tray->config.menu->get("autostart")->text(), "✓ Автозапуск");
}

}  // namespace
}  // namespace veltor
