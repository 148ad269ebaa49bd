/*
 * Serves the check, download, install and download_and_install commands on runtime tasks. check
 * reads the manifest from the configured endpoints and, when a newer release is offered, stores a
 * Pending in the resource table and answers with its rid. The other commands look up that Pending
 * by rid. Under its mutex they download and verify the package into `verified`, install from it,
 * or both. An install needs a successful earlier download of the same Pending, and a download ends
 * by the deadline set when check began.
 */
#include "plugins/updater/updater_plugin.hpp"

#include <chrono>
#include <mutex>
#include <utility>

#include "framework/app.hpp"
#include "framework/resource_table.hpp"
#include "platform/executable.hpp"
#include "plugins/updater/install_update.hpp"
#include "plugins/updater/minisign.hpp"
#include "plugins/updater/update_manifest.hpp"
#include "plugins/updater/update_package.hpp"

namespace veltor {

using Clock = std::chrono::steady_clock;

// An update that check offered, held in the resource table until the page closes it.
struct UpdaterPlugin::Pending {
  Pending(UpdateRelease r, Clock::time_point d) : release(std::move(r)), deadline(d) {}
  const UpdateRelease release;
  const Clock::time_point deadline;  // its download ends by then
  // The lock is held for a whole task, so commands on the same rid run one after another.
  std::mutex mutex;  // one download or install of this update at a time
  // Set only after the signature and package checks pass. Cleared at the start of each download
  // and after each install attempt.
  std::optional<std::vector<std::uint8_t>> verified;
};

Result<UpdaterSettings> read_updater_settings(const Json& config) {
  UpdaterSettings settings;
  // A null config gives default settings, with no endpoints, so a later check fails.
  if (config.is_null()) return settings;
  if (!config.is_object()) return fail("updater settings must be an object");
  if (auto endpoints = config.find("endpoints"); endpoints != config.end()) {
    if (!endpoints->is_array()) return fail("updater `endpoints` must be a list of addresses");
    for (const auto& endpoint : *endpoints) {
      // A single entry that is not text rejects the whole list.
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

UpdaterPlugin::UpdaterPlugin(UpdaterLimits limits, std::optional<std::filesystem::path> executable)
    : limits_(std::move(limits)), executable_(std::move(executable)) {}

Result<void> UpdaterPlugin::initialize(framework::App& app, const Json& config) {
  // Each command uses app_, so initialize must run before invoke.
  app_ = &app;
  auto settings = read_updater_settings(config);
  if (!settings) return settings.error();
  settings_ = std::move(*settings);
  return {};
}

// Returns false for any other command and true once a known command is handled.
bool UpdaterPlugin::invoke(std::string_view command, framework::Invoke& invoke) {
  if (command == "check") {
    check(invoke);
  } else if (command == "download") {
    update(invoke, true, false);
  } else if (command == "install") {
    update(invoke, false, true);
  } else if (command == "download_and_install") {
    update(invoke, true, true);
  } else {
    return false;
  }
  return true;
}

void UpdaterPlugin::check(framework::Invoke& invoke) {
  // The call is copied into the task and answered from the runtime's thread.
  app_->runtime().spawn([this, call = invoke] {
    auto answer = run_check();
    if (answer) {
      call.resolve(std::move(*answer));
    } else {
      call.reject(answer.error().message);
    }
  });
}

Result<Json> UpdaterPlugin::run_check() {
  // Taken before any fetch, so time spent on the check counts against the later download's
  // deadline.
  const auto started = Clock::now();
  // The first check comes from the page, so this copy is the only one that runs and nothing
  // installs yet: temporaries of installs that a kill interrupted can go.
  std::call_once(swept_, [this] {
    if (auto target = install_target()) remove_abandoned_installs(*target);
  });
  if (settings_.endpoints.empty()) return fail("no update endpoint is configured");
  const auto& running = app_->context().package_info.version;
  // Returned when every endpoint fails; each loop pass either returns or sets it, and the list is
  // not empty here.
  Error last{};
  // The endpoints in order; the first that gives a readable answer decides.
  for (const auto& endpoint : settings_.endpoints) {
    // limits_.check bounds each endpoint's fetch on its own.
    auto fetched = https_fetch(endpoint, {"Accept: application/json"}, limits_.check);
    if (!fetched) {
      last = fail("cannot fetch the update manifest: " + fetched.error().message);
      continue;
    }
    const std::string_view body(reinterpret_cast<const char*>(fetched->body.data()),
                                fetched->body.size());
    auto release = read_update_manifest(fetched->status, body, running);
    if (!release) {
      last = release.error();
      continue;
    }
    // A readable answer offering nothing ends the search, so later endpoints are not tried.
    if (!*release) return Json{{"available", false}};
    Json answer = {{"available", true},
                   {"currentVersion", running.to_string()},
                   {"version", (*release)->version.to_string()},
                   {"date", (*release)->pub_date},
                   {"body", (*release)->notes}};
    auto pending =
        std::make_shared<Pending>(std::move(**release), started + limits_.check_and_download);
    answer["rid"] = app_->resources().add(name(), std::move(pending));
    return answer;
  }
  return last;
}

void UpdaterPlugin::update(framework::Invoke& invoke, bool download_step, bool install_step) {
  std::optional<framework::Channel> events;
  if (download_step) {
    auto channel = framework::Channel::from_arg(invoke, "onEvent");
    // The onEvent channel is needed only for a download. Install alone takes no channel.
    if (!channel) return invoke.reject(channel.error().message);
    events = std::move(*channel);
  }
  auto id = invoke.resource_id_arg("rid");
  if (!id) return invoke.reject(id.error().message);
  auto pending = app_->resources().get<Pending>(*id, name());
  if (!pending) {
    return invoke.reject("no pending update has the resource id " + std::to_string(*id));
  }
  app_->runtime().spawn([this, call = invoke, pending, events, download_step, install_step] {
    std::lock_guard lock(pending->mutex);
    Result<void> done;
    // An install without a download step relies on a package verified by an earlier download of
    // this Pending.
    if (download_step) done = download(*pending, *events);
    if (done && install_step) done = install(*pending);
    if (done) {
      call.resolve(nullptr);
    } else {
      call.reject(done.error().message);
    }
  });
}

Result<void> UpdaterPlugin::download(Pending& pending, const framework::Channel& events) {
  // Cleared first so that a failed download leaves nothing installable.
  pending.verified.reset();
  // A folder that cannot take the package fails now, not after the whole download.
  auto target = install_target();
  if (!target) return fail("cannot install the update: " + target.error().message);
  if (auto installable = check_installable(*target); !installable) return installable;

  const auto out_of_time = [this] {
    return fail("cannot download the update: the check and the download took longer than " +
                std::to_string(limits_.check_and_download.count() / 1000) + " s");
  };
  const auto left = pending.deadline - Clock::now();
  if (left <= Clock::duration::zero()) return out_of_time();
  FetchLimits limits = limits_.download;
  // Rounded up, so that a transfer that the deadline ended ends at or after it.
  const auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(left);
  // A total of 0 means no bound, so the deadline takes its place. Otherwise the smaller wins: a
  // 300 s bound with 58 s left gives 58 s.
  if (limits.total.count() == 0 || left_ms < limits.total) limits.total = left_ms;

  FetchEvents progress;
  // events is captured by reference, which holds because https_fetch returns before download does.
  progress.started = [&events](std::optional<std::uint64_t> length) {
    events.send({{"event", "Started"},
                 {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
  };
  progress.chunk = [&events](std::size_t length) {
    events.send({{"event", "Progress"}, {"data", {{"chunkLength", length}}}});
  };
  auto fetched = https_fetch(pending.release.url, {}, limits, progress);
  if (!fetched) {
    // A failure after the deadline is reported as running out of time, since the total bound was
    // set to the deadline.
    if (Clock::now() >= pending.deadline) return out_of_time();
    return fail("cannot download the update: " + fetched.error().message);
  }
  if (fetched->status < 200 || fetched->status > 299) {
    return fail("cannot download the update: the server answered with status " +
                std::to_string(fetched->status));
  }
  // Finished is sent before verification, so the command can still be rejected after it.
  events.send({{"event", "Finished"}});
  // The signature is checked first, so the program note is read only from bytes the trusted key
  // signed.
  if (auto verified = minisign::verify(fetched->body, settings_.pubkey, pending.release.signature);
      !verified) {
    return fail("the update is not installed: " + verified.error().message);
  }
  if (auto fits = check_update_package(fetched->body, app_->context().identifier,
                                       pending.release.version,
                                       app_->context().package_info.version);
      !fits) {
    return fail("the update is not installed: " + fits.error().message);
  }
  pending.verified = std::move(fetched->body);
  return {};
}

Result<std::filesystem::path> UpdaterPlugin::install_target() const {
  // A path given at construction takes precedence over the running program's own path.
  if (executable_) return *executable_;
  return platform::executable_path();
}

Result<void> UpdaterPlugin::install(Pending& pending) {
  if (!pending.verified) return fail("the update has not been downloaded");
  auto target = install_target();
  if (!target) return fail("cannot install the update: " + target.error().message);
  auto installed = install_update(*target, *pending.verified);
  // Installed or not, the bytes are not needed again in this run.
  pending.verified.reset();
  return installed;
}

std::unique_ptr<UpdaterPlugin> make_updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace veltor
