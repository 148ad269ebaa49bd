#pragma once
// The updater plug-in: its settings (update endpoints and the public key that signs update
// packages). Its commands come with the update at start.
#include <memory>
#include <string>
#include <vector>

#include "framework/plugin.hpp"

namespace veltor {

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

class UpdaterPlugin : public framework::Plugin {
 public:
  std::string_view name() const override { return "updater"; }
  // Reads {"endpoints": [address, ...], "pubkey": text}; absent settings leave both empty.
  Result<void> initialize(framework::App& app, const Json& config) override;

  const UpdaterSettings& settings() const { return settings_; }

 private:
  framework::App* app_ = nullptr;
  UpdaterSettings settings_;
};

Result<UpdaterSettings> read_updater_settings(const Json& config);

std::unique_ptr<UpdaterPlugin> make_updater_plugin();

}  // namespace veltor
