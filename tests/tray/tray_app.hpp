#pragma once
// The application as the set-up hook meets it, on the fake engine: window `main` (hidden, as
// after a hide to the tray), the real autostart plug-in, the real store in a private data
// folder and a private configuration folder.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "framework/app.hpp"
#include "plugins/autostart/autostart_plugin.hpp"
#include "support/fake_engine.hpp"
#include "temp_home.hpp"

namespace veltor::testing {

inline const std::vector<std::uint8_t>& tray_icon_pixels() {
  static const std::vector<std::uint8_t> pixels(4 * 4 * 4, 0x7f);
  return pixels;
}

class TrayApp {
 public:
  static constexpr const char* kProduct = "veltor-discord";
  static constexpr const char* kIdentifier = "com.veltor.discord";

  TrayApp() {
    framework::Context context;
    context.product_name = kProduct;
    context.identifier = kIdentifier;
    framework::WindowConfig main;
    main.label = "main";
    main.visible = false;
    context.windows = {main};
    context.default_window_icon = framework::Icon{tray_icon_pixels(), 4, 4};
    auto engine = std::make_unique<FakeEngine>();
    engine_ = engine.get();
    framework::App::Options options;
    options.min_workers = 1;
    app_ = std::make_unique<framework::App>(std::move(context), std::move(engine), options);
    auto autostart = make_autostart_plugin();
    auto initialised = autostart->initialize(*app_, nullptr);
    EXPECT_TRUE(initialised);
    app_->add_module(std::move(autostart));
    EXPECT_TRUE(engine_->create_window(main));
  }

  framework::App& app() { return *app_; }
  FakeEngine& engine() { return *engine_; }
  TempHome& home() { return home_; }
  FakeWindow* window() { return engine_->fake_window("main"); }

  std::filesystem::path store_file() const { return home_.store_file(kIdentifier); }
  std::filesystem::path entry_file() const { return home_.entry_file(kProduct); }

  void write_store(const std::string& text) {
    std::filesystem::create_directories(store_file().parent_path());
    std::ofstream(store_file(), std::ios::binary) << text;
  }
  std::string store_text() const {
    std::ifstream file(store_file(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  TempHome home_;  // first: the store and the entry are found through its variables
  FakeEngine* engine_ = nullptr;
  std::unique_ptr<framework::App> app_;
};

}  // namespace veltor::testing
