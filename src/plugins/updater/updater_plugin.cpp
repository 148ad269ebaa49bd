#include "plugins/updater/updater_plugin.hpp"

namespace veltor {

Result<UpdaterSettings> read_updater_settings(const Json& config) {
  UpdaterSettings settings;
  if (config.is_null()) return settings;
  if (!config.is_object()) return fail("updater settings must be an object");
  if (auto endpoints = config.find("endpoints"); endpoints != config.end()) {
    if (!endpoints->is_array()) return fail("updater `endpoints` must be a list of addresses");
    for (const auto& endpoint : *endpoints) {
      if (!endpoint.is_string()) return fail("updater `endpoints` must be a list of addresses");
      settings.endpoints.push_back(endpoint.get<std::string>());
    }
  }
  if (auto pubkey = config.find("pubkey"); pubkey != config.end()) {
    if (!pubkey->is_string()) return fail("updater `pubkey` must be text");
    settings.pubkey = pubkey->get<std::string>();
  }
  return settings;
}

Result<void> UpdaterPlugin::initialize(framework::App& app, const Json& config) {
  app_ = &app;
  auto settings = read_updater_settings(config);
  if (!settings) return settings.error();
  settings_ = std::move(*settings);
  return {};
}

std::unique_ptr<UpdaterPlugin> make_updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace veltor
