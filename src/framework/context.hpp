#pragma once
// The compiled-in description of the application that the framework receives at start.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "framework/semver.hpp"

namespace veltor::framework {

namespace acl {
class Authority;
}

struct WindowConfig {
  std::string label;
  std::string url = "index.html";
  std::string title;
  int width = 800;
  int height = 600;
  bool resizable = true;
  bool transparent = false;
  bool decorations = true;
  bool create = true;
  bool visible = true;
  bool focus = true;
  bool center = false;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
  bool content_protected = false;
};

// An RGBA image (not premultiplied, rows from the top) referenced in place.
struct Icon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct AssetResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// Answers one request of the page for an address of its own origin ("/fucker?x" etc.);
// `origin` is the window's own origin, for the CORS header.
using AssetHandler = std::function<AssetResponse(std::string_view address, std::string_view origin)>;

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

struct BuildSettings {
  std::string dev_url;
  std::string frontend_dist;
};

struct SecuritySettings {
  bool content_security_policy = false;
  bool global_api_object = false;
  bool freeze_prototype = false;
  bool local_file_protocol = false;
  bool isolation = false;
};

// Where the embedded interface is served from: "<scheme>://<host>".
struct AssetOrigin {
  std::string scheme;
  std::string host;
  std::string text() const { return scheme + "://" + host; }
};

struct Context {
  std::string product_name;
  std::string version;
  std::string identifier;
  BuildSettings build;
  std::vector<WindowConfig> windows;
  std::vector<std::string> bundle_icons;
  Json plugins = Json::object();
  SecuritySettings security;
  PackageInfo package_info;
  Icon default_window_icon;
  AssetHandler assets;
  AssetOrigin asset_origin;
  std::shared_ptr<const acl::Authority> authority;
};

}  // namespace veltor::framework
