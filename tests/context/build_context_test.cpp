/*
 * Checks that build_context yields a framework::Context filled from the compiled-in configuration:
 * the product strings and parsed package version, a single main window, the updater plugin JSON,
 * the default icon and the asset server. Each test calls build_context afresh and stops with
 * ASSERT when the result holds an error, so later field reads never touch an empty result. Values
 * that come from settings are compared through the settings constants, while the product name,
 * version, identifier and icon list are fixed literals.
 */
#include <gtest/gtest.h>

#include "context/build_context.hpp"
#include "veltor/settings.hpp"

namespace veltor {
namespace {

TEST(BuildContext, HoldsTheCompiledInConfiguration) {
  auto built = build_context();
  ASSERT_TRUE(built) << built.error().message;
  const framework::Context& c = *built;
  EXPECT_EQ(c.product_name, "veltor-discord");
  EXPECT_EQ(c.version, "0.1.6");
  EXPECT_EQ(c.identifier, "com.veltor.discord");
  EXPECT_EQ(c.package_info.name, "veltor-discord");
  EXPECT_EQ(c.package_info.version.major, 0u);
  EXPECT_EQ(c.package_info.version.minor, 1u);
  EXPECT_EQ(c.package_info.version.patch, 6u);
  // The version "0.1.6" has no pre-release or build part, so both strings must be empty.
  EXPECT_TRUE(c.package_info.version.pre.empty() && c.package_info.version.build.empty());
  EXPECT_EQ(c.package_info.authors, "you");
  EXPECT_EQ(c.package_info.crate_name, "app");
  EXPECT_EQ(c.build.dev_url, settings::dev_url);
  EXPECT_EQ(c.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                      "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));
  // The authority is only checked to be set; nothing here calls it.
  EXPECT_NE(c.authority, nullptr);
}

TEST(BuildContext, WindowMainDiffersFromTheDefaultsOnlyWhereConfigured) {
  auto built = build_context();
  ASSERT_TRUE(built);
  ASSERT_EQ(built->windows.size(), 1u);
  // Starts from a default WindowConfig, so every field not set below must still equal its default
  // in the built window.
  framework::WindowConfig expected;
  expected.label = "main";
  expected.title = "VelTor";
  expected.width = 339;
  expected.height = 288;
  expected.resizable = false;
  expected.transparent = true;
  expected.decorations = false;
  const framework::WindowConfig& w = built->windows[0];
  EXPECT_EQ(w.url, "index.html");
  const auto fields = [](const framework::WindowConfig& x) {
    return std::tuple(x.label, x.url, x.title, x.width, x.height, x.resizable, x.transparent,
                      x.decorations, x.create, x.visible, x.focus, x.center, x.maximizable,
                      x.minimizable, x.closable, x.fullscreen, x.maximized, x.always_on_top,
                      x.always_on_bottom, x.skip_taskbar, x.shadow, x.drag_drop_enabled,
                      x.zoom_hotkeys_enabled, x.incognito, x.content_protected);
  };
  // The comparison goes through tuples of the fields listed in the lambda, so a WindowConfig field
  // missing from that list goes unchecked.
  EXPECT_TRUE(fields(w) == fields(expected));
}

TEST(BuildContext, UpdaterSettingsNameOneEndpointAndTheKey) {
  auto built = build_context();
  ASSERT_TRUE(built);
  // The plugins value must equal this one object exactly: an extra plugin key or a second endpoint
  // fails the comparison.
  const Json expected = {
      {"updater",
       {{"endpoints", {std::string(settings::service_base_url) + "/version/current"}},
        {"pubkey", std::string(settings::update_pubkey)}}}};
  EXPECT_EQ(built->plugins, expected);
  // Pins the key text at 152 characters, so a truncated or padded key in settings fails here.
  EXPECT_EQ(settings::update_pubkey.size(), 152u);
}

TEST(BuildContext, CarriesTheIconAndServesTheEmbeddedPage) {
  auto built = build_context();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->default_window_icon.width, 256u);
  // 262144 = 256 × 256 pixels × 4 bytes of RGBA.
  EXPECT_EQ(built->default_window_icon.rgba.size(), 262144u);
  ASSERT_TRUE(built->assets);
  // The engine serves the interface at the origin that settings.json names, and nowhere else.
  EXPECT_EQ(built->asset_origin.scheme, settings::asset_scheme);
  EXPECT_EQ(built->asset_origin.host, settings::asset_host);
  const std::string origin = built->asset_origin.text();
  EXPECT_EQ(origin, std::string(settings::asset_scheme) + "://" + std::string(settings::asset_host));
  // Asks for the root path, passing the origin as the second argument; the embedded page must come
  // back with status 200 and a non-empty body.
  const auto page = built->assets(origin + "/", origin);
  EXPECT_EQ(page.status, 200);
  EXPECT_FALSE(page.body.empty());
  const auto security = built->security;
  // Every listed security switch must be off, the content security policy included.
  EXPECT_FALSE(security.content_security_policy || security.global_api_object ||
               security.freeze_prototype || security.local_file_protocol || security.isolation);
}

}  // namespace
}  // namespace veltor
