/*
 * Turns the update endpoint's status and body into an optional release. 204 means no update, and a
 * status outside 2xx or a body that is not a JSON object gives the fixed kNoRelease message.
 * Fields are read with helpers that treat absent and null alike but reject wrong types. Every
 * field is validated before the versions are compared, so a malformed manifest fails even when it
 * offers no newer release.
 */
#include "plugins/updater/update_manifest.hpp"

#include <cctype>

#include "base/json_parse.hpp"
#include "plugins/updater/rfc3339.hpp"

namespace veltor {

namespace {

constexpr std::string_view kNoRelease = "Could not fetch a valid release JSON from the remote";

// An optional text field; absent and null read as empty.
Result<std::string> optional_text(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::string();
  if (!it->is_string()) {
    return fail("invalid value for `" + std::string(key) + "`: expected text, found " +
                it->type_name());
  }
  return it->get<std::string>();
}

Result<std::string> required_text(const Json& object, const char* key) {
  auto text = optional_text(object, key);
  if (!text) return text;
  if (text->empty()) {
    // An empty string counts as not set, the same as an absent or null field.
    return fail("the `" + std::string(key) + "` field was not set on the updater response");
  }
  return text;
}

Result<framework::SemVer> read_version(const Json& manifest) {
  // "name" is read only when "version" is absent: {"name": "v1.2.0"} reads name, and a manifest
  // holding both reads version.
  const char* key = !manifest.contains("version") && manifest.contains("name") ? "name" : "version";
  auto text = required_text(manifest, key);
  if (!text) return text.error();
  std::string_view version = *text;
  while (!version.empty() && version.front() == 'v') version.remove_prefix(1);
  auto parsed = framework::SemVer::parse(version);
  if (!parsed) return fail("invalid value for `" + std::string(key) + "`: " + parsed.error().message);
  return parsed;
}

bool is_https(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  return true;
}

}  // namespace

Result<std::optional<UpdateRelease>> read_update_manifest(long status, std::string_view body,
                                                          const framework::SemVer& running,
                                                          std::string_view target) {
  if (status == 204) return std::optional<UpdateRelease>();
  if (status < 200 || status > 299) return fail(std::string(kNoRelease));
  auto parsed = parse_json(body);
  if (!parsed || !parsed->is_object()) return fail(std::string(kNoRelease));
  const Json& manifest = *parsed;

  UpdateRelease release;
  auto version = read_version(manifest);
  if (!version) return version.error();
  release.version = std::move(*version);
  auto notes = optional_text(manifest, "notes");
  if (!notes) return notes.error();
  release.notes = std::move(*notes);
  auto date = optional_text(manifest, "pub_date");
  if (!date) return date.error();
  if (!date->empty()) {
    if (auto valid = check_rfc3339(*date); !valid) {
      return fail("invalid value for `pub_date`: " + valid.error().message);
    }
  }
  release.pub_date = std::move(*date);

  // The package's place: our target's entry when the release lists platforms.
  const Json* place = &manifest;
  // When "platforms" exists but has no object entry for the target, url and signature are read
  // from this empty object, so they fail as not set instead of falling back to the top level.
  static const Json kEmpty = Json::object();
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    auto entry = platforms->find(std::string(target));
    place = entry != platforms->end() && entry->is_object() ? &*entry : &kEmpty;
  }
  auto url = required_text(*place, "url");
  if (!url) return url.error();
  if (!is_https(*url)) return fail("invalid value for `url`: not an https address: " + *url);
  release.url = std::move(*url);
  auto signature = required_text(*place, "signature");
  if (!signature) return signature.error();
  release.signature = std::move(*signature);

  // An equal or older version means no update, the same answer as a 204.
  if (compare(release.version, running) <= 0) return std::optional<UpdateRelease>();
  return std::optional<UpdateRelease>(std::move(release));
}

}  // namespace veltor
