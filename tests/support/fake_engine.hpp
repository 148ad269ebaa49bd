/*
 * An engine with no display for tests, standing in for the framework's engine: windows are
 * FakeWindow records kept by label, and menus, items and trays are plain records. post only queues
 * work in a deque guarded by a mutex, and that work runs on the caller's thread when drain or run
 * is called. evaluate_script appends each (label, script) pair to a vector under the same lock.
 * The handlers and scripts the framework installs stay in public fields, where tests can read or
 * call them. The fail_ flags make the matching factory return an error instead of a record.
 */
#pragma once
// An engine without a display: windows are records, posted work runs when the test drains it,
// scripts sent to the page are collected. The seam for dispatch, permission and handler tests.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <mutex>
#include <optional>

#include "framework/engine.hpp"

namespace veltor::testing {

// A window as plain state: calls flip its flags, and show, focus and drag requests are counted for
// tests to inspect.
class FakeWindow : public framework::Window {
 public:
  // visible_ is initialized from config_ in the initializer list, which works only because config_
  // is declared before visible_.
  explicit FakeWindow(framework::WindowConfig config)
      : config_(std::move(config)), visible_(config_.visible) {
    size_ = {config_.width, config_.height};
  }
  const std::string& label() const override { return config_.label; }
  Result<void> show() override { visible_ = true; ++show_requests; return {}; }
  Result<void> hide() override { visible_ = false; return {}; }
  // Focus is taken only when the window is visible and not minimized, but every request is
  // counted.
  Result<void> set_focus() override {
    if (visible_ && !minimized_) focused_ = true;
    ++focus_requests;
    return {};
  }
  // The window is marked closed and hidden but stays in the engine's map.
  Result<void> close() override { closed = true; visible_ = false; return {}; }
  Result<void> minimize() override { minimized_ = true; focused_ = false; return {}; }
  Result<void> unminimize() override { minimized_ = false; return {}; }
  Result<void> maximize() override { maximized_ = true; return {}; }
  Result<void> unmaximize() override { maximized_ = false; return {}; }
  Result<void> toggle_maximize() override { maximized_ = !maximized_; return {}; }
  // The logical size is truncated to whole pixels with no scaling, matching scale_factor() of 1.0.
  Result<void> set_size(framework::LogicalSize s) override {
    size_ = {static_cast<int>(s.width), static_cast<int>(s.height)};
    return {};
  }
  Result<void> start_dragging() override { ++drags; return {}; }
  bool is_visible() const override { return visible_; }
  bool is_minimized() const override { return minimized_; }
  bool is_maximized() const override { return maximized_; }
  bool is_focused() const override { return focused_; }
  bool is_decorated() const override { return config_.decorations; }
  bool is_resizable() const override { return config_.resizable; }
  bool is_enabled() const override { return true; }
  double scale_factor() const override { return 1.0; }
  // Inner and outer size are the same, and both positions are the origin.
  framework::PhysicalSize inner_size() const override { return size_; }
  framework::PhysicalSize outer_size() const override { return size_; }
  framework::PhysicalPosition inner_position() const override { return {}; }
  framework::PhysicalPosition outer_position() const override { return {}; }
  std::string title() const override { return config_.title; }
  std::string theme() const override { return "light"; }

  int show_requests = 0;
  int focus_requests = 0;
  int drags = 0;
  bool closed = false;

 private:
  framework::WindowConfig config_;
  bool visible_;
  bool minimized_ = false;
  bool maximized_ = false;
  bool focused_ = false;
  framework::PhysicalSize size_;
};

// Keeps the options it was made from; set_text changes the text in place.
class FakeMenuItem : public framework::MenuItem {
 public:
  explicit FakeMenuItem(framework::MenuItemOptions item) : item_(std::move(item)) {}
  const std::string& id() const override { return item_.id; }
  Result<void> set_text(const std::string& text) override { item_.text = text; return {}; }
  std::string text() const override { return item_.text; }

 private:
  framework::MenuItemOptions item_;
};

class FakeMenu : public framework::Menu {
 public:
  explicit FakeMenu(std::vector<std::shared_ptr<framework::MenuItem>> items)
      : items_(std::move(items)) {}
  // Linear search by id: the first item that matches, or nullptr if none does.
  std::shared_ptr<framework::MenuItem> get(const std::string& id) const override {
    for (const auto& item : items_) if (item->id() == id) return item;
    return nullptr;
  }
  std::vector<std::shared_ptr<framework::MenuItem>> items() const override { return items_; }

 private:
  std::vector<std::shared_ptr<framework::MenuItem>> items_;
};

// available() reports shown, which a test can clear to act as a tray that is gone.
class FakeTray : public framework::TrayIcon {
 public:
  explicit FakeTray(framework::TrayConfig config) : config(std::move(config)) {}
  bool available() const override { return shown; }
  framework::TrayConfig config;
  bool shown = true;
};

class FakeEngine : public framework::Engine {
 public:
  // The thread that constructs the engine counts as the main thread for on_main_thread().
  FakeEngine() : main_thread_(std::this_thread::get_id()) {}

  // Only queues the work; nothing runs until drain() or run().
  void post(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  // How much has been posted and not yet run.
  std::size_t pending() {
    std::lock_guard lock(mutex_);
    return posted_.size();
  }

  // Runs everything posted so far (and what that posts in turn).
  void drain() {
    // Takes one callback at a time under the lock and runs it outside the lock. A callback may
    // therefore post more work, which the same drain runs, and drain returns only once the queue
    // is empty.
    while (true) {
      std::function<void()> next;
      {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) return;
        next = std::move(posted_.front());
        posted_.pop_front();
      }
      next();
    }
  }

  // The first turn runs, then the queue drains. The exit code is 0 if no exit was requested.
  int run(std::function<void()> first_turn) override {
    first_turn();
    drain();
    return exit_code.value_or(0);
  }
  // The code is stored before the handler runs. exchange empties exit_begun, so the handler runs
  // on the first request only, and later requests just overwrite the code.
  void request_exit(int code) override {
    exit_code = code;
    if (auto begun = std::exchange(exit_begun, nullptr)) begun();
  }
  void set_exit_begun_handler(std::function<void()> handler) override {
    exit_begun = std::move(handler);
  }
  void set_asset_handler(framework::AssetHandler handler) override { assets = std::move(handler); }
  void set_init_scripts(std::vector<std::string> scripts) override {
    init_scripts = std::move(scripts);
  }
  void set_page_message_handler(
      std::function<void(framework::PageMessage, std::unique_ptr<framework::ReplySink>)> h)
      override {
    page_message_handler = std::move(h);
  }
  std::string origin() const override { return "app://localhost"; }

  // A second window with the same label replaces the first, and the earlier FakeWindow is
  // destroyed.
  Result<void> create_window(const framework::WindowConfig& config) override {
    windows[config.label] = std::make_unique<FakeWindow>(config);
    return {};
  }
  // Every label asked for is recorded in looked_up, found or not.
  framework::Window* window(std::string_view label) override {
    looked_up.emplace_back(label);
    auto it = windows.find(std::string(label));
    return it == windows.end() ? nullptr : it->second.get();
  }
  // The map holds only FakeWindows, so the cast matches; a missing label gives nullptr.
  FakeWindow* fake_window(std::string_view label) {
    return static_cast<FakeWindow*>(window(label));
  }
  // Takes the same lock as post.
  void evaluate_script(std::string_view label, std::string script) override {
    std::lock_guard lock(mutex_);
    scripts.emplace_back(std::string(label), std::move(script));
  }
  Result<std::shared_ptr<framework::MenuItem>> create_menu_item(
      const framework::MenuItemOptions& item) override {
    // Each fail_ flag makes its factory return an error instead of a record.
    if (fail_menu_item) return fail("menu item failed");
    return std::shared_ptr<framework::MenuItem>(std::make_shared<FakeMenuItem>(item));
  }
  Result<std::shared_ptr<framework::Menu>> create_menu(
      std::vector<std::shared_ptr<framework::MenuItem>> items) override {
    if (fail_menu) return fail("menu failed");
    return std::shared_ptr<framework::Menu>(std::make_shared<FakeMenu>(std::move(items)));
  }
  Result<std::shared_ptr<framework::TrayIcon>> create_tray(framework::TrayConfig config) override {
    if (fail_tray) return fail("tray failed");
    auto tray = std::make_shared<FakeTray>(std::move(config));
    // Keeps the latest tray so a test can reach its config and shown flag.
    last_tray = tray;
    return std::shared_ptr<framework::TrayIcon>(tray);
  }

  std::map<std::string, std::unique_ptr<FakeWindow>> windows;
  std::vector<std::string> looked_up;  // every label asked for, in order
  // Pairs of (window label, script) in the order evaluate_script received them.
  std::vector<std::pair<std::string, std::string>> scripts;
  std::vector<std::string> init_scripts;
  framework::AssetHandler assets;
  std::function<void(framework::PageMessage, std::unique_ptr<framework::ReplySink>)>
      page_message_handler;
  std::optional<int> exit_code;
  std::function<void()> exit_begun;  // taken when the first exit is requested
  std::shared_ptr<FakeTray> last_tray;
  bool fail_menu_item = false;
  bool fail_menu = false;
  bool fail_tray = false;

 private:
  std::thread::id main_thread_;
  std::mutex mutex_;
  // Callbacks from post(), run in order by drain(); guarded by mutex_.
  std::deque<std::function<void()>> posted_;
};

}  // namespace veltor::testing
