/*
 * Maps a web-view address to an asset key and answers it from the embedded table. request_path
 * strips query, fragment and origin and percent-decodes; asset_key rebuilds the path with "/"
 * separators; answer_asset_request tries four keys in turn, and make_asset_handler wraps it for
 * the framework.
 */
#include "context/asset_request.hpp"

#include <array>
#include <optional>

#include "context/content_type.hpp"
#include "context/text_decoding.hpp"
#include "text/utf8.hpp"

namespace veltor::context {
namespace {

// The part of the address after its origin; it begins with "/" or is empty.
std::string_view path_after_origin(std::string_view address, std::string_view origin) {
  if (!origin.empty() && address.starts_with(origin)) {
    std::string_view rest = address.substr(origin.size());
    if (rest.empty() || rest.front() == '/') return rest;
  }
  const std::size_t scheme_end = address.find("://");
  // With no "://", the whole address is taken as the path.
  if (scheme_end == std::string_view::npos) return address;
  const std::size_t slash = address.find('/', scheme_end + 3);
  return slash == std::string_view::npos ? std::string_view{} : address.substr(slash);
}

}  // namespace

std::string request_path(std::string_view address, std::string_view origin) {
  address = address.substr(0, address.find_first_of("?#"));
  std::string_view path = path_after_origin(address, origin);
  // Only one trailing slash goes: "/docs/" becomes "/docs".
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = text::repair_utf8(percent_decode(path));
  // An empty path, from "" or "/", serves the root document.
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string asset_key(std::string_view path) {
  std::string key;
  key.reserve(path.size() + 1);
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      key.push_back('/');
      key.append(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

framework::AssetResponse answer_asset_request(const AssetTable& table, std::string_view address,
                                              std::string_view origin) {
  const std::string path = request_path(address, origin);
  // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html", then "/index.html", so an
  // unknown path still gets the root document; 500 comes only when even that is absent or damaged.
  const std::array<std::string, 4> candidates{asset_key(path), asset_key(path + ".html"),
                                              asset_key(path + "/index.html"), "/index.html"};
  for (const std::string& key : candidates) {
    std::optional<std::vector<std::uint8_t>> body = table.read(key);
    if (!body) continue;
    if (key.ends_with(".html")) {
      // Documents go out as UTF-8 text; with no content-security policy nothing else changes.
      std::string_view bytes(reinterpret_cast<const char*>(body->data()), body->size());
      std::string text = text::repair_utf8(bytes);
      // The body is replaced only when the repair changed something.
      if (text != bytes) body->assign(text.begin(), text.end());
    }
    framework::AssetResponse response;
    response.status = 200;
    // The type is chosen from the requested path and the body, not from the key that was found.
    response.headers = {{"Content-Type", std::string(content_type_of(path, *body))},
                        {"Access-Control-Allow-Origin", std::string(origin)}};
    response.body = std::move(*body);
    return response;
  }
  framework::AssetResponse missing;
  missing.status = 500;
  missing.headers = {{"Content-Type", "text/plain"}};
  const std::string text = "asset not found: " + path;
  missing.body.assign(text.begin(), text.end());
  return missing;
}

framework::AssetHandler make_asset_handler(const AssetTable& table) {
  return [&table](std::string_view address, std::string_view origin) {
    return answer_asset_request(table, address, origin);
  };
}

}  // namespace veltor::context
