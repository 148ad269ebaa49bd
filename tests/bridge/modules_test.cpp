// The framework's own modules as the page reaches them.
#include "bridge_fixture.hpp"
#include "framework/modules/app_module.hpp"

namespace veltor::testing {
namespace {

// Uses the fixture unchanged. Module commands are reached through call() by their
// "plugin:<module>|<command>" names.
class ModulesTest : public BridgeFixture {};

// Without a tray, hide minimises the window and leaves it visible. With a tray that is shown, hide
// makes the window invisible instead.
TEST_F(ModulesTest, HideMinimisesWhileNoTrayShowsTheIcon) {
  auto* window = engine_->fake_window("main");
  EXPECT_TRUE(call("plugin:window|hide", {{"label", "main"}}).ok());
  EXPECT_TRUE(window->is_visible());
  EXPECT_TRUE(window->is_minimized());

  // Restores the window first, so the second hide starts from a normal, unminimised state.
  ASSERT_TRUE(window->unminimize().ok());
  auto tray = std::make_shared<FakeTray>(framework::TrayConfig{});
  app_->set_tray(tray);
  EXPECT_TRUE(call("plugin:window|hide", {{"label", "main"}}).ok());
  EXPECT_FALSE(window->is_visible());
  EXPECT_FALSE(window->is_minimized());

  // A tray icon that no host shows brings nothing back either.
  ASSERT_TRUE(window->show().ok());
  // The tray now reports that it is not shown. Hide then does neither thing: the window stays
  // visible. This call also passes no label.
  tray->shown = false;
  EXPECT_TRUE(call("plugin:window|hide").ok());
  EXPECT_TRUE(window->is_visible());
}

TEST_F(ModulesTest, WindowCommandsActOnTheNamedOrCallingWindow) {
  auto* window = engine_->fake_window("main");
  // The fractional height 500.4 is read back as 500, both from the fake window and from
  // inner_size.
  EXPECT_TRUE(call("plugin:window|set_size", {{"value", {{"width", 400}, {"height", 500.4}}}}).ok());
  EXPECT_EQ(window->inner_size().width, 400);
  EXPECT_EQ(window->inner_size().height, 500);
  EXPECT_EQ(call("plugin:window|inner_size").value(), Json({{"width", 400}, {"height", 500}}));

  // Each start_dragging is counted on the fake window, so one call leaves drags at 1.
  EXPECT_TRUE(call("plugin:window|start_dragging").ok());
  EXPECT_EQ(window->drags, 1);
  EXPECT_TRUE(call("plugin:window|minimize").ok());
  EXPECT_EQ(call("plugin:window|is_minimized").value(), true);
  EXPECT_TRUE(call("plugin:window|close", {{"label", "main"}}).ok());
  EXPECT_TRUE(window->closed);

  // These calls pass no label and answer for the calling window. The fake engine reports no
  // monitors, so current_monitor and monitor_from_point answer null.
  EXPECT_EQ(call("plugin:window|is_resizable").value(), false);
  EXPECT_EQ(call("plugin:window|is_maximizable").value(), true);
  EXPECT_EQ(call("plugin:window|is_fullscreen").value(), false);
  EXPECT_EQ(call("plugin:window|get_all_windows").value(), Json({"main"}));
  EXPECT_EQ(call("plugin:window|available_monitors").value(), Json::array());
  EXPECT_EQ(call("plugin:window|current_monitor").value(), nullptr);
  EXPECT_EQ(call("plugin:window|monitor_from_point", {{"x", 1}, {"y", 1}}).value(), nullptr);

  // A label that names no window is an error. It does not fall back to the calling window.
  EXPECT_EQ(call("plugin:window|title", {{"label", "nowhere"}}).error(), "window not found");
}

TEST_F(ModulesTest, SetSizeRefusesWhatIsNoSize) {
  // Each value is refused: null, a string, a missing height, a string width, a zero or negative
  // width, and a width of 1e9.
  const Json values[] = {nullptr, "big", Json({{"width", 10}}),
                         Json({{"width", "10"}, {"height", 10}}),
                         Json({{"width", 0}, {"height", 10}}),
                         Json({{"width", -5}, {"height", 10}}),
                         Json({{"width", 1e9}, {"height", 10}})};
  for (const auto& value : values) {
    EXPECT_FALSE(call("plugin:window|set_size", {{"value", value}}).ok()) << value.dump();
  }
  // With no value key at all, the error is the usual missing-key message with the bare command
  // name set_size.
  EXPECT_EQ(call("plugin:window|set_size").error(),
            "invalid args `value` for command `set_size`: command set_size missing required key "
            "value");
  // After all the refusals the window still has width 339, so no refused call resized it.
  EXPECT_EQ(engine_->fake_window("main")->inner_size().width, 339);
}

TEST_F(ModulesTest, TitleBarDoubleClickMaximisesOnlyAResizableWindow) {
  auto* fixed = engine_->fake_window("main");
  // The fixture's window is not resizable, so the title-bar toggle succeeds but leaves it
  // unmaximised.
  EXPECT_TRUE(call("plugin:window|internal_toggle_maximize").ok());
  EXPECT_FALSE(fixed->is_maximized());

  // build recreates the app with a resizable first window, so the fake window has to be fetched
  // again.
  build([](framework::Context& c) { c.windows.front().resizable = true; });
  auto* resizable = engine_->fake_window("main");
  EXPECT_TRUE(call("plugin:window|internal_toggle_maximize").ok());
  EXPECT_TRUE(resizable->is_maximized());
  // A second toggle on a maximised window restores it.
  EXPECT_TRUE(call("plugin:window|internal_toggle_maximize").ok());
  EXPECT_FALSE(resizable->is_maximized());
}

TEST_F(ModulesTest, AppAnswersNameAndVersions) {
  EXPECT_EQ(call("plugin:app|name").value(), "veltor-discord");
  EXPECT_EQ(call("plugin:app|version").value(), "0.1.6");
  EXPECT_EQ(call("plugin:app|framework_version").value(),
            std::string(framework::modules::kFrameworkVersion));
}

TEST_F(ModulesTest, PathCommands) {
  struct Case {
    std::string command;
    Json args;
    // A case is treated as an error when answer is a string starting with '!'. The expected text
    // then only has to appear somewhere in the error.
    Json answer;  // a string "!<text>" for an error containing <text>
  };
  // Worked examples: "/a/./b/../c" normalises to "/a/c". resolve of "/a", "b", "..", "c" also
  // gives "/a/c". extname keeps only the last extension, "gz". basename with ext ".txt" strips it.
  // A bare name has no parent. join refuses a plain string. The "resource" directory resolves to
  // "/opt/veltor-resources" here.
  const Case cases[] = {
      {"basename", {{"path", "/a/b/c.txt"}}, "c.txt"},
      {"basename", {{"path", "/a/b/c.txt"}, {"ext", ".txt"}}, "c"},
      {"basename", {{"path", "/"}}, "!no base name"},
      {"dirname", {{"path", "/a/b/c.txt"}}, "/a/b"},
      {"dirname", {{"path", "c.txt"}}, "!no parent"},
      {"extname", {{"path", "/a/b/c.tar.gz"}}, "gz"},
      {"extname", {{"path", "/a/b/c"}}, "!no extension"},
      {"is_absolute", {{"path", "/a"}}, true},
      {"is_absolute", {{"path", "a"}}, false},
      {"join", {{"paths", {"/a", "b", "c"}}}, "/a/b/c"},
      {"join", {{"paths", "/a"}}, "!list of strings"},
      {"normalize", {{"path", "/a/./b/../c"}}, "/a/c"},
      {"resolve", {{"paths", {"/a", "b", "..", "c"}}}, "/a/c"},
      {"resolve_directory", {{"directory", "resource"}}, "/opt/veltor-resources"},
      {"resolve_directory", {{"directory", "resource"}, {"path", "x.txt"}},
       "/opt/veltor-resources/x.txt"},
      {"resolve_directory", {{"directory", "elsewhere"}}, "!unknown directory"},
      {"basename", {{"path", 3}}, "!type must be string"},
  };
  for (const auto& c : cases) {
    auto outcome = call("plugin:path|" + c.command, c.args);
    // Checks answered() first, so a command that never replies fails here with its name and is not
    // misread as an error.
    ASSERT_TRUE(outcome.answered()) << c.command;
    // rfind('!', 0) == 0 is a starts-with test. substr(1) drops the '!', so for example "!no
    // parent" passes when the error contains "no parent".
    if (c.answer.is_string() && c.answer.get<std::string>().rfind('!', 0) == 0) {
      ASSERT_FALSE(outcome.ok()) << c.command << " " << c.args.dump();
      EXPECT_NE(outcome.error().get<std::string>().find(c.answer.get<std::string>().substr(1)),
                std::string::npos)
          << outcome.error();
    } else {
      ASSERT_TRUE(outcome.ok()) << c.command << " " << outcome.error();
      EXPECT_EQ(outcome.value(), c.answer) << c.command << " " << c.args.dump();
    }
  }
}

}  // namespace
}  // namespace veltor::testing
