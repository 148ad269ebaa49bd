#include "checker/start_checker.hpp"

#include <chrono>
#include <optional>
#include <thread>

#include "checker/probe_sites.hpp"
#include "checker/run_cleaner.hpp"
#include "checker/zapret_args.hpp"
#include "fucker/kill_method_process.hpp"
#include "fucker/resources.hpp"
#include "network/network_checker.hpp"
#include "platform/spawn.hpp"
#include "veltor/settings.hpp"

namespace veltor {
namespace {

using namespace std::chrono_literals;
using network::ProbeOutcome;

static_assert(!settings::probe_sites.empty(), "the checker needs at least one probe site");

// The checker reads `args` only from an object; null, and any value that is not an object (the
// page may send anything), count as an object without it, so nothing is started.
Json args_of(const Json& config_to_check) {
  if (!config_to_check.is_object()) return nullptr;
  auto it = config_to_check.find("args");
  return it == config_to_check.end() ? Json(nullptr) : *it;
}

}  // namespace

Result<bool> start_checker(const Json& config_to_check, framework::AppHandle handle) {
  auto winws = resolve_resource(handle, "resources/main/winws.exe", "no exe found");
  if (!winws) return winws.error();
  auto hostlist = resolve_resource_arg(handle, "resources/main/list-discord.txt", "no exe found");
  if (!hostlist) return hostlist.error();
  auto quic = resolve_resource_arg(handle, "resources/main/quic_initial_fake.bin", "no exe found");
  if (!quic) return quic.error();
  auto tls = resolve_resource_arg(handle, "resources/main/tls_clienthello_fake.bin", "no exe found");
  if (!tls) return tls.error();
  auto ipset = resolve_resource_arg(handle, "resources/main/ipset-discord.txt", "no file found");
  if (!ipset) return ipset.error();

  // Our own copy: the caller's configuration is never touched.
  Json args = args_of(config_to_check);
  if (args.is_array()) patch_zapret_args(args, *hostlist, *quic, *tls, *ipset);

  const network::NetworkChecker checker{5000ms};

  // Kept, pinned, to stop exactly this process if the check fails; never waited for.
  std::optional<platform::Child> started;
  if (args.is_array()) {
    auto child = platform::spawn_hidden(*winws, collect_string_args(args),
                                        platform::StdinMode::Inherit, "pizedc");
    if (!child) return child.error();
    started = std::move(*child);
  }

  // Only the last site's outcome decides; the earlier ones leave their diagnostic lines.
  ProbeOutcome verdict = ProbeOutcome::ConnectionError;
  for (std::string_view site : settings::probe_sites) {
    std::this_thread::sleep_for(1s);
    verdict = network::check_host(checker, probe_domain(site));
    std::this_thread::sleep_for(500ms);
  }

  if (verdict != ProbeOutcome::Reachable) {
    // Only what this check started: another check may run beside it, and a method that ran
    // before is not the one that failed.
    if (started) stop_started_method(*started);
    if (auto cleaned = run_cleaner(handle); !cleaned) return cleaned.error();
    return false;
  }
  return true;
}

}  // namespace veltor
