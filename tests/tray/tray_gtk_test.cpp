// The GtkStatusIcon tray and GtkMenu menu on a real X server with a real tray host (trayer),
// clicked with xdotool.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/linux/tray_gtk.hpp"
#include "x_session.hpp"

namespace veltor::framework {
namespace {

using veltor::testing::XSession;

// One display per process: GTK connects once.
XSession& session() {
  // Both statics start on the first call, in this order: the session starts Xvfb and sets DISPLAY
  // before gtk_init_check runs, so GTK connects to that private display. If the init fails,
  // gtk_ready stays false and every later call throws again.
  static XSession s;
  static bool gtk_ready = gtk_init_check(nullptr, nullptr);
  if (!gtk_ready) throw std::runtime_error("gtk_init failed");
  return s;
}

// Dispatches every ready GLib event without blocking, then sleeps 5 ms, until done() holds or the
// limit passes. It returns false only on timeout. done() is checked before any pumping, so a
// condition that already holds returns true at once.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit =
                                                        std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // With may_block FALSE, the call returns TRUE while it still dispatched something. The inner
    // loop therefore drains the whole queue before each sleep.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void pump_for(std::chrono::milliseconds time) {
  // The predicate is never true, so this runs for the full time and drops the false result. It
  // lets late events arrive and be handled.
  pump_until([] { return false; }, time);
}

struct Point {
  int x, y;
};

// The centre of `widget` on the screen.
Point centre(GtkWidget* widget) {
  // Takes the allocation's middle in the widget's own coordinates, moves it into the toplevel's
  // coordinates, then adds the toplevel window's origin on the screen. For example, a 24×24 widget
  // at (4,4) in a toplevel at (1000,0) gives (12,12), then (16,16), then (1016,16).
  GtkAllocation box;
  gtk_widget_get_allocation(widget, &box);
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  int x = 0, y = 0, ox = 0, oy = 0;
  gtk_widget_translate_coordinates(widget, top, box.width / 2, box.height / 2, &x, &y);
  gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
  return {ox + x, oy + y};
}

// Our own toplevels: the status icon's plug, the menu's popup window.
GtkWidget* find_toplevel(const std::function<bool(GtkWidget*)>& wanted) {
  // The returned list must be freed with g_list_free, which frees only the list. The loop keeps
  // the first match in list order and returns null when nothing matches.
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = all; l; l = l->next) {
    auto* w = GTK_WIDGET(l->data);
    if (!found && wanted(w)) found = w;
  }
  g_list_free(all);
  return found;
}

GtkWidget* tray_plug() {
  return find_toplevel([](GtkWidget* w) {
    // The status icon's plug is found by its runtime type name. Only a mapped one counts, so its
    // centre is read from a window that is on screen.
    return std::string(G_OBJECT_TYPE_NAME(w)) == "GtkTrayIcon" && gtk_widget_get_mapped(w);
  });
}

// The menu that is popped up now, or null.
GtkMenu* shown_menu() {
  // A popped-up GtkMenu sits inside a mapped popup-type toplevel. The function returns that child
  // menu, not the window.
  GtkWidget* popup = find_toplevel([](GtkWidget* w) {
    return gtk_window_get_window_type(GTK_WINDOW(w)) == GTK_WINDOW_POPUP &&
           gtk_widget_get_mapped(w) && GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(w)));
  });
  return popup ? GTK_MENU(gtk_bin_get_child(GTK_BIN(popup))) : nullptr;
}

std::vector<GtkWidget*> menu_items(GtkMenu* menu) {
  std::vector<GtkWidget*> items;
  // Children come in container order, which is the order the items were given to create_menu.
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = children; l; l = l->next) items.push_back(GTK_WIDGET(l->data));
  g_list_free(children);
  return items;
}

void xdotool(std::vector<std::string> args) {
  // XSession::run throws when xdotool exits non-zero, which fails the calling test.
  args.insert(args.begin(), "xdotool");
  XSession::run(args);
}

// Moves the pointer to `p` and then does `action` (xdotool's own command chain, so the two
// reach the server in this order). No "--sync": it waits for good when no move is needed.
void at(Point p, std::vector<std::string> action) {
  // For example, at({1016,16}, {"click","1"}) runs "xdotool mousemove 1016 16 click 1" as one
  // command.
  action.insert(action.begin(), {"mousemove", std::to_string(p.x), std::to_string(p.y)});
  xdotool(std::move(action));
}

const std::vector<std::uint8_t>& icon_pixels() {
  // Built once: 64×64 pixels × 4 bytes = 16384 bytes, every pixel the same opaque colour (alpha
  // 0xff).
  static const std::vector<std::uint8_t> pixels = [] {
    std::vector<std::uint8_t> rgba(64 * 64 * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = 0x00;
      rgba[i + 1] = 0xdd;
      rgba[i + 2] = 0x82;
      rgba[i + 3] = 0xff;
    }
    return rgba;
  }();
  return pixels;
}

// The width and height match the 64×64×4 bytes. CreationErrors shows that a mismatch is refused.
Icon test_icon() { return Icon{icon_pixels(), 64, 64}; }

std::string describe(const TrayEvent& e) {
  // Produces strings such as "click left down". Any kind other than Click reads as "double", and
  // any button other than Left or Right reads as "middle".
  std::string kind = e.kind == TrayEventKind::Click ? "click" : "double";
  std::string button = e.button == MouseButton::Left    ? "left"
                       : e.button == MouseButton::Right ? "right"
                                                        : "middle";
  return kind + " " + button + " " + (e.state == ButtonState::Up ? "up" : "down");
}

struct TrayUnderTest {
  std::shared_ptr<Menu> menu;
  std::shared_ptr<TrayIcon> tray;
  std::vector<std::string> events;
  std::vector<std::string> menu_events;
  // Whether a menu was up while the tray handler ran, per event.
  std::vector<bool> menu_up_in_handler;
};

// Builds the tray with handlers that log every event into the returned object. The tests compare
// those logs with what xdotool did.
std::unique_ptr<TrayUnderTest> make_tray(bool with_menu, bool menu_on_left_click) {
  auto t = std::make_unique<TrayUnderTest>();
  if (with_menu) {
    // The label texts are checked verbatim later, and the item order decides which item is on top.
    auto quit = gtk::create_menu_item({"quit", "Выход", true, ""});
    auto autostart = gtk::create_menu_item({"autostart", "✓ Автозапуск", true, ""});
    EXPECT_TRUE(quit && autostart);
    auto menu = gtk::create_menu({*quit, *autostart});
    EXPECT_TRUE(menu);
    t->menu = *menu;
  }
  TrayConfig config;
  config.id = "veltor-test";
  config.icon = test_icon();
  config.menu = t->menu;
  config.menu_on_left_click = menu_on_left_click;
  // The handlers capture the heap address of the TrayUnderTest. Returning the unique_ptr does not
  // move that object, so the address stays valid while t lives.
  auto* raw = t.get();
  config.on_tray_event = [raw](const TrayEvent& e) {
    raw->events.push_back(describe(e));
    // This records whether a menu was already up when the handler ran.
    // LeftReleasePopsTheMenuAfterTheHandlerRan uses it to show that the menu pops only after the
    // handler returns.
    raw->menu_up_in_handler.push_back(shown_menu() != nullptr);
  };
  config.on_menu_event = [raw](const MenuEvent& e) { raw->menu_events.push_back(e.id); };
  auto tray = gtk::create_tray(std::move(config));
  // The error text is streamed only on failure, because error() exists only then.
  EXPECT_TRUE(tray) << (tray ? "" : tray.error().message);
  if (tray) t->tray = *tray;
  return t;
}

// A tray host is running and has embedded the icon; returns the icon's centre.
Point embedded(TrayUnderTest& t) {
  // The host starts only after the tray exists. Then both available() and a mapped plug must hold
  // before the centre is read.
  session().start_tray_host();
  EXPECT_TRUE(pump_until([&] { return t.tray->available() && tray_plug(); }))
      << "the tray host did not embed the icon";
  // Pumping 200 ms more lets pending events be handled before the position is taken.
  pump_for(std::chrono::milliseconds(200));
  GtkWidget* plug = tray_plug();
  // After a failed embed, {0,0} lets the test continue and report its own failures.
  return plug ? centre(plug) : Point{0, 0};
}

void close_menu() {
  xdotool({"key", "Escape"});
  // ASSERT is allowed here only because close_menu returns void.
  ASSERT_TRUE(pump_until([] { return shown_menu() == nullptr; }));
}

class TrayGtk : public ::testing::Test {
 protected:
  // Calling session() here ensures Xvfb and GTK are up before each test. TearDown stops the host,
  // so every test starts without one, then pumps so GTK sees the host go.
  void SetUp() override { session(); }
  void TearDown() override {
    session().stop_tray_host();
    pump_for(std::chrono::milliseconds(50));
  }
};

TEST_F(TrayGtk, AvailableOnlyOnceATrayHostEmbedsTheIcon) {
  auto t = make_tray(false, false);
  // With no host for 500 ms, the icon must not count as available.
  pump_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(t->tray->available());
  session().start_tray_host();
  EXPECT_TRUE(pump_until([&] { return t->tray->available(); }));
}

TEST_F(TrayGtk, ReportsEachPressReleaseAndDoubleClick) {
  auto t = make_tray(false, false);
  Point icon = embedded(*t);
  struct Case {
    std::vector<std::string> action;
    std::vector<std::string> expected;
  };
  // A double click logs five events. The second press comes as "click left down" followed by
  // "double left down", and the 80 ms delay keeps the two presses close together.
  const std::vector<Case> cases = {
      {{"mousedown", "1"}, {"click left down"}},
      {{"mouseup", "1"}, {"click left up"}},
      {{"click", "3"}, {"click right down", "click right up"}},
      {{"click", "2"}, {"click middle down", "click middle up"}},
      {{"click", "--repeat", "2", "--delay", "80", "1"},
       {"click left down", "click left up", "click left down", "double left down",
        "click left up"}},
  };
  for (const auto& c : cases) {
    t->events.clear();
    at(icon, c.action);
    // The result is ignored on purpose. The 100 ms pump that follows lets any extra, unexpected
    // event show up in the comparison.
    pump_until([&] { return t->events.size() >= c.expected.size(); });
    pump_for(std::chrono::milliseconds(100));
    EXPECT_EQ(t->events, c.expected) << "after xdotool " << c.action.front();
  }
  // Without a configured menu, no click ever pops one.
  EXPECT_EQ(shown_menu(), nullptr);
}

TEST_F(TrayGtk, LeftReleasePopsTheMenuAfterTheHandlerRan) {
  auto t = make_tray(true, true);
  Point icon = embedded(*t);

  // Only the press is sent here. The menu must still be absent 200 ms after the handler logged it.
  at(icon, {"mousedown", "1"});
  ASSERT_TRUE(pump_until([&] { return t->events.size() == 1; }));
  pump_for(std::chrono::milliseconds(200));
  EXPECT_EQ(shown_menu(), nullptr) << "a menu popped on the press swallows the release";

  xdotool({"mouseup", "1"});
  // The release pops the menu. The handler saw no menu on either event, so the pop comes after it.
  ASSERT_TRUE(pump_until([] { return shown_menu() != nullptr; }));
  EXPECT_EQ(t->events, (std::vector<std::string>{"click left down", "click left up"}));
  EXPECT_EQ(t->menu_up_in_handler, (std::vector<bool>{false, false}));

  auto items = menu_items(shown_menu());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[0])), "Выход");
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[1])), "✓ Автозапуск");
  // The items stand top to bottom in the order they were given.
  EXPECT_LT(centre(items[0]).y, centre(items[1]).y);

  // Clicking the second item delivers its id, "autostart", to on_menu_event.
  at(centre(items[1]), {"click", "1"});
  ASSERT_TRUE(pump_until([&] { return !t->menu_events.empty(); }));
  EXPECT_EQ(t->menu_events, (std::vector<std::string>{"autostart"}));

  // A relabelled item shows its new text the next time the menu pops.
  ASSERT_TRUE(t->menu->get("autostart")->set_text("Автозапуск"));
  // Activating an item closes the menu. The test waits for that before popping it again.
  ASSERT_TRUE(pump_until([] { return shown_menu() == nullptr; }));
  // Even with menu_on_left_click set, a right click pops the menu.
  at(icon, {"click", "3"});
  ASSERT_TRUE(pump_until([] { return shown_menu() != nullptr; }));
  items = menu_items(shown_menu());
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[1])), "Автозапуск");
  at(centre(items[0]), {"click", "1"});
  ASSERT_TRUE(pump_until([&] { return t->menu_events.size() == 2; }));
  EXPECT_EQ(t->menu_events.back(), "quit");
}

TEST_F(TrayGtk, WithoutMenuOnLeftClickOnlyTheRightClickPopsIt) {
  auto t = make_tray(true, false);
  Point icon = embedded(*t);
  // A left click logs a press and a release. After 300 ms there is still no menu, because
  // menu_on_left_click is false.
  at(icon, {"click", "1"});
  ASSERT_TRUE(pump_until([&] { return t->events.size() == 2; }));
  pump_for(std::chrono::milliseconds(300));
  EXPECT_EQ(shown_menu(), nullptr);
  at(icon, {"click", "3"});
  EXPECT_TRUE(pump_until([] { return shown_menu() != nullptr; }));
  close_menu();
}

TEST_F(TrayGtk, CreationErrors) {
  auto item = gtk::create_menu_item({"quit", "Выход", true, ""});
  ASSERT_TRUE(item);
  // A fourth field that is not a valid key makes create_menu_item fail.
  EXPECT_FALSE(gtk::create_menu_item({"x", "X", true, "not a key<"}));
  auto menu = gtk::create_menu({*item});
  ASSERT_TRUE(menu);
  // The item already belongs to the menu made on the line above, so a second menu refuses it.
  EXPECT_FALSE(gtk::create_menu({*item})) << "one item cannot sit in two menus";

  // This is one byte short of 10×10×4 = 400, so 399 bytes. The second bad icon has the full 16384
  // pixel bytes but a 0×0 size. Both are refused.
  std::vector<std::uint8_t> short_rgba(10 * 10 * 4 - 1);
  for (Icon bad : {Icon{short_rgba, 10, 10}, Icon{icon_pixels(), 0, 0}}) {
    TrayConfig config;
    config.icon = bad;
    EXPECT_FALSE(gtk::create_tray(std::move(config)));
  }
}

}  // namespace
}  // namespace veltor::framework
