#pragma once
// The updater plug-in: asks the update endpoint for a newer release, downloads its package,
// verifies its minisign signature and puts it in place of the program.
//
//   check                 {}              -> {available: false}, or {available: true, rid,
//                                            currentVersion, version, date, body}
//   download              {onEvent, rid}  -> null; the verified package is kept with the update
//   install               {rid}           -> null; installs what download kept
//   download_and_install  {onEvent, rid}  -> null
// `rid` is the pending update's entry in the application's resource table. `onEvent` is a
// channel that gets {event: "Started", data: {contentLength}}, one {event: "Progress", data:
// {chunkLength}} per received chunk, then {event: "Finished"}. Everything runs on the worker
// pool; nothing is written beside the program before the whole package has verified and
// proved to be a newer build of this program at the offered version.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/channel.hpp"
#include "framework/plugin.hpp"
#include "plugins/updater/https_fetch.hpp"

namespace veltor {

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

// The bounds of the two requests. Until the update at start ends the user sees only a dark
// window: an offered update's download ends, with its check, within `check_and_download` of the
// check's start (its install, once begun, is never cut short).
struct UpdaterLimits {
  FetchLimits check{.connect = std::chrono::seconds(10),
                    .stall = std::chrono::seconds(10),
                    .stall_bytes = 1,
                    .total = std::chrono::seconds(15),
                    .max_bytes = 1 << 20};
  FetchLimits download{.connect = std::chrono::seconds(10),
                       .stall = std::chrono::seconds(30),
                       .stall_bytes = 1024,
                       .total = std::chrono::minutes(30),
                       .max_bytes = 200u << 20};
  std::chrono::milliseconds check_and_download = std::chrono::minutes(3);
};

class UpdaterPlugin : public framework::Plugin {
 public:
  // `executable` replaces the running program's path as the install target (tests only).
  explicit UpdaterPlugin(UpdaterLimits limits = {},
                         std::optional<std::filesystem::path> executable = std::nullopt);

  std::string_view name() const override { return "updater"; }
  // Reads {"endpoints": [address, ...], "pubkey": text}; absent settings leave both empty.
  Result<void> initialize(framework::App& app, const Json& config) override;
  bool invoke(std::string_view command, framework::Invoke& invoke) override;

  const UpdaterSettings& settings() const { return settings_; }

 private:
  struct Pending;
  void check(framework::Invoke& invoke);
  // `download` and `install` say which of the two steps the command takes.
  void update(framework::Invoke& invoke, bool download, bool install);

  Result<Json> run_check();
  Result<void> download(Pending& pending, const framework::Channel& events);
  Result<void> install(Pending& pending);
  Result<std::filesystem::path> install_target() const;

  framework::App* app_ = nullptr;
  UpdaterSettings settings_;
  UpdaterLimits limits_;
  std::optional<std::filesystem::path> executable_;
  std::once_flag swept_;
};

Result<UpdaterSettings> read_updater_settings(const Json& config);

std::unique_ptr<UpdaterPlugin> make_updater_plugin();

}  // namespace veltor
