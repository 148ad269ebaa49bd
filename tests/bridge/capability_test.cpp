// The capability of window "main": exactly the granted keys, and the check in front of them.
#include <set>

#include "bridge_fixture.hpp"
#include "framework/acl.hpp"

namespace veltor::testing {
namespace {

// The allowed commands, module by module.
const std::vector<std::pair<std::string, std::vector<std::string>>> kAllowed = {
    {"app", {"name", "version", "framework_version"}},
    {"autostart", {"disable", "enable", "is_enabled"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
              "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
              "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
              "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
              "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"shell", {"open"}},
    {"store", {"clear", "create_store", "delete", "entries", "get", "has", "keys", "length",
               "load", "reset", "save", "set", "values"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
              "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title",
              "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                 "webview_size"}},
    {"window", {"available_monitors", "close", "current_monitor", "cursor_position",
                "get_all_windows", "hide", "inner_position", "inner_size",
                "internal_toggle_maximize", "is_closable", "is_decorated", "is_enabled",
                "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                "is_minimizable", "is_minimized", "is_resizable", "is_visible", "minimize",
                "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
                "scale_factor", "set_size", "start_dragging", "theme", "title"}},
};

// Turns each module and command in kAllowed into the bridge's key, e.g. ("window", "hide") gives
// "plugin:window|hide".
std::vector<std::string> allowed_keys() {
  std::vector<std::string> keys;
  for (const auto& [module, commands] : kAllowed) {
    for (const auto& command : commands) keys.push_back("plugin:" + module + "|" + command);
  }
  return keys;
}

// Every resolved key must carry one entry with no scope, a single "main" window pattern, no
// webviews and a Local context, and the keys must equal kAllowed exactly.
TEST(Capability, ResolvesToExactlyTheAllowedKeysWithOneLocalMainEntryEach) {
  auto authority = build_window_authority();
  ASSERT_TRUE(authority.ok()) << authority.error().message;
  const auto& allowed = (*authority)->allowed();
  std::vector<std::string> resolved;
  for (const auto& [key, entries] : allowed) {
    resolved.push_back(key);
    ASSERT_EQ(entries.size(), 1u) << key;
    const auto& entry = entries.front();
    EXPECT_FALSE(entry.scope.has_value()) << key;
    ASSERT_EQ(entry.windows.size(), 1u) << key;
    EXPECT_EQ(entry.windows.front().pattern(), "main") << key;
    EXPECT_TRUE(entry.webviews.empty()) << key;
    EXPECT_EQ(entry.context, framework::acl::ExecutionContext::Local) << key;
  }
  auto expected = allowed_keys();
  std::sort(expected.begin(), expected.end());
  // 3+3+4+5+22+8+2+1+1+13+11+4+4+30 commands across the fourteen modules of kAllowed.
  EXPECT_EQ(expected.size(), 111u);
  // Comparing in order works because both sides are sorted bytewise: the list by std::sort, the
  // map by its own ordering.
  EXPECT_EQ(resolved, expected);  // the map's order is the keys' byte order
  EXPECT_TRUE((*authority)->denied().empty());
}

// Each failing grant is matched by a fragment of its error message rather than the full text.
TEST(Capability, GrantResolutionFailsOnUnknownPermissionsAndCycles) {
  using framework::acl::Grant;
  using framework::acl::Manifest;
  // The default of core:a includes core:b:default, which in turn includes core:a:default, so
  // granting core:a:default is a cycle.
  std::vector<Manifest> manifests = {{"core:a", {"go"}, {"allow-go", "core:b:default"}},
                                     {"core:b", {"run"}, {"core:a:default"}}};
  struct Case {
    std::vector<std::string> permissions;
    std::string error_part;
  };
  const Case cases[] = {
      {{"core:a:allow-stop"}, "not defined"},
      {{"core:c:default"}, "unknown manifest"},
      {{"nomanifest"}, "names no manifest"},
      {{"core:a:default"}, "includes itself"},
  };
  for (const auto& c : cases) {
    auto resolved = framework::acl::resolve_grant(manifests, Grant{{"main"}, c.permissions});
    ASSERT_FALSE(resolved.ok()) << c.permissions.front();
    EXPECT_NE(resolved.error().message.find(c.error_part), std::string::npos)
        << resolved.error().message;
  }
  // The "core:" prefix is dropped from the module name, so core:b's run becomes plugin:b|run.
  auto ok = framework::acl::resolve_grant(manifests, Grant{{"main"}, {"core:b:allow-run"}});
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->allowed.count("plugin:b|run"), 1u);
}

TEST(Capability, GlobMatching) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // Matching is case-sensitive and covers the whole text: "*" also matches empty, "?" matches
  // exactly one character, and "\\*" matches only a literal star.
  const Case cases[] = {
      {"main", "main", true},     {"main", "Main", false},  {"main", "main2", false},
      {"main", "mai", false},     {"main", "", false},      {"*", "", true},
      {"*", "anything", true},    {"m*n", "main", true},    {"m*n", "mains", false},
      {"ma?n", "main", true},     {"ma?n", "man", false},   {"*a*b", "xxaxxb", true},
      {"*a*b", "xxaxxbc", false}, {"\\*", "*", true},       {"\\*", "x", false},
  };
  for (const auto& c : cases) {
    auto glob = framework::acl::Glob::compile(c.pattern);
    ASSERT_TRUE(glob.ok());
    EXPECT_EQ(glob->matches(c.text), c.matches) << c.pattern << " / " << c.text;
  }
  // A trailing backslash has nothing to escape, so the pattern fails to compile.
  EXPECT_FALSE(framework::acl::Glob::compile("bad\\").ok());
}

// Unlike BridgeTest, no probe module is added, so only the core modules and the fixture's
// authority are present.
class CheckTest : public BridgeFixture {};

// Nothing but core modules is registered here: an allowed command of a plug-in then reaches
// the dispatcher and is answered "not found", which proves it passed the check without
// running (no exit, no restart, nothing opened).
TEST_F(CheckTest, EveryAllowedKeyPassesTheCheckFromMainOnALocalPage) {
  for (const auto& key : allowed_keys()) {
    auto outcome = call(key);
    ASSERT_TRUE(outcome.answered()) << key;
    // A successful answer or any error other than the refusal text counts as passing the check.
    if (!outcome.ok()) {
      EXPECT_NE(outcome.error(), refused(key)) << key;
    }
  }
}

TEST_F(CheckTest, RefusalsCarryTheKeyAsSentAndChangeNothing) {
  struct Case {
    std::string cmd;
    std::string label;
    std::string origin;
  };
  const std::string local = "app://localhost";
  // Ungranted commands, changed case, trailing space, an extra or missing segment, another label,
  // and origins that only share a prefix with the local one must all be refused.
  const Case cases[] = {
      {"plugin:window|maximize", "main", local},
      {"plugin:window|unmaximize", "main", local},
      {"plugin:window|show", "main", local},
      {"plugin:window|toggle_maximize", "main", local},
      {"plugin:log|log", "main", local},
      {"plugin:window|Set_size", "main", local},
      {"plugin:Window|set_size", "main", local},
      {"plugin:window|set_size ", "main", local},
      {"plugin:window|set_size|x", "main", local},
      {"plugin:window", "main", local},
      {"plugin:", "main", local},
      {"plugin:store|nonexistent", "main", local},
      {"plugin:window|set_size", "other", local},
      {"plugin:window|set_size", "Main", local},
      {"plugin:window|set_size", "main", "https://example.com"},
      {"plugin:window|set_size", "main", "app://localhost.evil"},
      {"plugin:window|set_size", "main", ""},
  };
  for (const auto& c : cases) {
    auto outcome = call(c.cmd, {{"value", {{"width", 500}, {"height", 500}}}}, c.label, c.origin);
    ASSERT_TRUE(outcome.answered()) << c.cmd;
    EXPECT_FALSE(outcome.ok()) << c.cmd;
    // The refusal repeats the command exactly as sent, including a trailing space or odd case.
    EXPECT_EQ(outcome.error(), refused(c.cmd)) << c.cmd << " " << c.label << " " << c.origin;
  }
  auto* window = engine_->fake_window("main");
  // 339 is the width set in build, so the 500-wide set_size never ran.
  EXPECT_FALSE(window->is_maximized());
  EXPECT_EQ(window->inner_size().width, 339);
}

TEST_F(CheckTest, NoAuthorityRefusesEveryPluginCommand) {
  // Rebuilds the app with no authority, so even a key granted by the default authority is refused.
  build([](framework::Context& c) { c.authority = nullptr; });
  EXPECT_EQ(call("plugin:window|set_size").error(), refused("plugin:window|set_size"));
}

TEST_F(CheckTest, UnknownNamesAndUnknownModuleCommands) {
  struct Case {
    std::string cmd;
    std::string error;
  };
  // Names without the exact "plugin:" prefix reach the invoke handler, which only takes
  // "disable_method"; granted keys with no core module behind them are reported by their command
  // part alone.
  const Case cases[] = {
      {"Disable_method", "Command Disable_method not found"},
      {"disable_methodx", "Command disable_methodx not found"},
      {"disable_metho", "Command disable_metho not found"},
      {"", "Command  not found"},
      {"plugin", "Command plugin not found"},
      {"Plugin:window|close", "Command Plugin:window|close not found"},
      // Allowed, but our layer has no such module or command.
      {"plugin:menu|new", "Command new not found"},
      {"plugin:webview|internal_toggle_devtools", "Command internal_toggle_devtools not found"},
      {"plugin:updater|check", "Command check not found"},
  };
  app_->set_invoke_handler([](framework::Invoke& invoke) {
    if (invoke.command() != "disable_method") return false;
    invoke.resolve(nullptr);
    return true;
  });
  for (const auto& c : cases) {
    auto outcome = call(c.cmd);
    ASSERT_TRUE(outcome.answered()) << c.cmd;
    EXPECT_EQ(outcome.error(), c.error) << c.cmd;
  }
  EXPECT_TRUE(call("disable_method").ok());
  // Without any handler, names without the prefix are unknown too.
  app_->set_invoke_handler(nullptr);
  // With the handler cleared, nothing accepts a name without the prefix, so the same call is now
  // unknown.
  EXPECT_EQ(call("disable_method").error(), "Command disable_method not found");
}

}  // namespace
}  // namespace veltor::testing
