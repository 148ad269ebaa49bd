/*
 * Checks that on_second_instance asks only the window labelled main for focus and leaves its
 * visibility, its minimised state and every other window alone. It also checks that a missing main
 * window or a refused request ends quietly. Each check builds an App over a FakeEngine and reads
 * the fake windows' request counters afterwards.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/app.hpp"
#include "lib/on_second_instance.hpp"
#include "support/fake_engine.hpp"

namespace veltor {
namespace {

using testing::FakeEngine;
using testing::FakeWindow;

// Counts each focus request and fails it, so the test can show the failure is swallowed.
class RefusingWindow : public FakeWindow {
 public:
  using FakeWindow::FakeWindow;
  Result<void> set_focus() override {
    ++refusals;
    return fail("no focus");
  }
  int refusals = 0;
};

struct Fixture {
  Fixture() {
    // The raw pointer is taken before ownership moves into the App and is valid only while app
    // lives.
    auto owned = std::make_unique<FakeEngine>();
    engine = owned.get();
    framework::App::Options options;
    options.min_workers = 1;
    app = std::make_unique<framework::App>(framework::Context{}, std::move(owned), options);
  }
  FakeWindow& add(const char* label) {
    framework::WindowConfig config;
    config.label = label;
    (void)engine->create_window(config);
    return *engine->fake_window(label);
  }
  FakeEngine* engine;
  std::unique_ptr<framework::App> app;
};

struct FocusCase {
  const char* what;
  bool hidden;
  bool minimized;
  bool focused_after;
};

// Main gets exactly one request in every case, but ends focused only when it is visible and not
// minimised. The call neither shows it nor restores it.
TEST(OnSecondInstance, AsksWindowMainForTheFocusAndChangesNothingElse) {
  const FocusCase cases[] = {
      {"visible", false, false, true},
      {"hidden to the tray", true, false, false},
      {"minimised", false, true, false},
  };
  for (const auto& c : cases) {
    Fixture f;
    FakeWindow& main = f.add("main");
    FakeWindow& other = f.add("other");
    if (c.hidden) (void)main.hide();
    if (c.minimized) (void)main.minimize();

    on_second_instance(*f.app, {"/p", "--show"}, "/home");

    EXPECT_EQ(main.focus_requests, 1) << c.what;
    EXPECT_EQ(main.is_focused(), c.focused_after) << c.what;
    EXPECT_EQ(main.is_visible(), !c.hidden) << c.what;
    EXPECT_EQ(main.is_minimized(), c.minimized) << c.what;
    EXPECT_EQ(other.focus_requests, 0) << c.what;
  }
}

TEST(OnSecondInstance, WithoutWindowMainOrWithARefusalNothingHappens) {
  Fixture f;
  FakeWindow& other = f.add("other");
  // Drops the lookups made while adding windows, so only those made by on_second_instance remain.
  f.engine->looked_up.clear();
  on_second_instance(*f.app, {"/p"}, "");
  EXPECT_EQ(other.focus_requests, 0);

  EXPECT_EQ(other.show_requests, 0);
  EXPECT_EQ(f.engine->looked_up, std::vector<std::string>{"main"});

  framework::WindowConfig config;
  config.label = "main";
  auto refusing = std::make_unique<RefusingWindow>(config);
  RefusingWindow& main = *refusing;
  // Put straight into the engine's window map, so the next lookup of main finds the refusing
  // window.
  f.engine->windows["main"] = std::move(refusing);
  on_second_instance(*f.app, {"/p"}, "");  // the refusal is ignored
  EXPECT_EQ(main.refusals, 1);
  EXPECT_EQ(main.show_requests, 0);
  EXPECT_FALSE(main.is_focused());
  EXPECT_EQ(other.focus_requests, 0);
}

}  // namespace
}  // namespace veltor
