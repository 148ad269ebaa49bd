/*
 * Assembles the app's fixed context from constants and settings: the main window, the development
 * and asset addresses, bundle icons, updater configuration, package information, the main window's
 * permission authority and the default icon. build_context fills one Context in order and returns
 * the first failure unchanged. A malformed address, an unparsable version or a bad grant therefore
 * yields an error rather than a partial context.
 */
#include "context/build_context.hpp"

#include "context/asset_request.hpp"
#include "context/capability.hpp"
#include "context/default_icon.hpp"
#include "context/embedded_assets.hpp"
#include "context/program_identity.hpp"
#include "veltor/settings.hpp"

namespace veltor {
namespace {

constexpr std::string_view kProductName = "veltor-discord";
constexpr std::string_view kFrontendDist = "../.output/public";

framework::WindowConfig main_window() {
  framework::WindowConfig window;
  window.label = "main";
  window.url = "index.html";
  window.title = "VelTor";
  window.width = 339;
  window.height = 288;
  window.resizable = false;
  window.transparent = true;
  window.decorations = false;
  return window;
}

// "scheme://host[:port][/...]" with a letter-led scheme and a non-empty host.
bool is_url(std::string_view text) {
  const std::size_t colon = text.find("://");
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && (i == 0 || !other)) return false;
  }
  const std::string_view rest = text.substr(colon + 3);
  const std::string_view host = rest.substr(0, rest.find_first_of(":/?#"));
  return !host.empty();
}

}  // namespace

Result<framework::Context> build_context() {
  framework::Context out;
  out.product_name = kProductName;
  out.version = program_identity().version;
  out.identifier = program_identity().identifier;

  out.windows.push_back(main_window());

  if (!is_url(settings::dev_url))
    return fail("invalid development address: " + std::string(settings::dev_url));
  out.build.dev_url = settings::dev_url;
  out.build.frontend_dist = kFrontendDist;

  out.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.icns", "icons/icon.ico"};

  out.plugins = Json::object();
  out.plugins["updater"] = {
      {"endpoints", Json::array({std::string(settings::service_base_url) + "/version/current"})},
      {"pubkey", std::string(settings::update_pubkey)}};

  out.assets = context::make_asset_handler(context::embedded_asset_table());
  out.asset_origin = {std::string(settings::asset_scheme), std::string(settings::asset_host)};
  // The host is also checked alone, because is_url accepts anything after a non-empty host; a
  // port, path, query, fragment or '@' inside it is rejected.
  if (!is_url(out.asset_origin.text()) ||
      out.asset_origin.host.find_first_of(":/?#@") != std::string::npos) {
    return fail("invalid interface origin: " + out.asset_origin.text());
  }

  auto version = framework::SemVer::parse(program_identity().version);
  if (!version) return version.error();
  out.package_info = {std::string(kProductName), std::move(*version), "you",
                          "A Veltor framework app", "app"};

  auto authority = build_window_authority();
  if (!authority) return authority.error();
  out.authority = std::move(*authority);

  // No content-security policy, no global script object, no frozen prototypes, no local file
  // protocol, no isolation page: the defaults of SecuritySettings, stated here on purpose.
  out.security = framework::SecuritySettings{};
  out.default_window_icon = context::default_window_icon();
  return out;
}

}  // namespace veltor
