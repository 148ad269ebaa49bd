#pragma once
// The world a check runs in, built inside a private network (see test_network.hpp): the real
// probe-site names resolve to 127.0.0.1, where an HTTPS server answers with a block page until
// the stand-in winws.exe has been started with "--unblock=<host>"; an application whose
// resource folder holds the stand-in and a cleaner script that leaves a mark.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "checker/probe_sites.hpp"
#include "framework/app.hpp"
#include "https_test_server.hpp"
#include "platform/process_table.hpp"
#include "platform/spawn.hpp"
#include "stand-ins/standin_record.hpp"
#include "support/fake_engine.hpp"
#include "support/process_wait.hpp"
#include "test_network.hpp"
#include "veltor/settings.hpp"

namespace veltor::testing {

namespace fs = std::filesystem;

inline std::vector<std::string> probe_domains() {
  std::vector<std::string> domains;
  for (std::string_view site : settings::probe_sites) domains.emplace_back(probe_domain(site));
  return domains;
}

class CheckerWorld {
 public:
  CheckerWorld()
      : network_(probe_domains()),
        server_(network_.server_cert(), [this](Exchange& x) { return answer(x); }) {
    fs::create_directories(resources_ / "resources/main/utils");
    fs::copy_file(VELTOR_STANDIN_WINWS, resources_ / "resources/main/winws.exe");
    std::ofstream(resources_ / "resources/main/utils/remove_all_services.sh")
        << "echo ran >> " << cleaner_mark_.string() << "\n";
    ::setenv("VELTOR_STANDIN_RECORD", record_.c_str(), 1);
    app_ = std::make_unique<framework::App>(framework::Context{}, std::make_unique<FakeEngine>(),
                                            framework::App::Options{.resource_dir = resources_});
  }

  framework::App& app() { return *app_; }
  HttpsTestServer& server() { return server_; }
  fs::path program() const { return resources_ / "resources/main/winws.exe"; }
  fs::path resource(const std::string& relative) const { return resources_ / relative; }

  // Lets `host` through whatever was started.
  void open(const std::string& host) {
    std::lock_guard lock(mutex_);
    open_hosts_.insert(host);
  }

  std::vector<StandinStart> starts() const { return read_standin_record(record_); }

  // A winws.exe that runs before the check, as a method the user started would.
  pid_t start_other_method() {
    const std::size_t before = starts().size();
    auto child = platform::spawn_hidden(program(), {"--started-before"},
                                        platform::StdinMode::Inherit, "cannot start");
    if (!child) return -1;
    eventually([&] { return starts().size() > before; });
    return child->pid;
  }

  // Running (not zombie) processes named winws.exe; in this PID namespace only ours.
  std::vector<pid_t> running_winws() const {
    std::vector<pid_t> pids;
    for (const auto& process : platform::process_snapshot()) {
      if (process.image_name == "winws.exe" && process_running(process.pid)) pids.push_back(process.pid);
    }
    return pids;
  }

  bool cleaner_ran() const { return fs::exists(cleaner_mark_); }

 private:
  bool unblocked(const std::string& host) {
    {
      std::lock_guard lock(mutex_);
      if (open_hosts_.count(host)) return true;
    }
    for (const auto& start : starts()) {
      for (const auto& arg : start.args) {
        if (arg == "--unblock=" + host) return true;
      }
    }
    return false;
  }

  bool answer(Exchange& x) {
    const bool through = unblocked(x.request.host);
    return x.send(http_response(
        200, through ? "<html><body>Welcome</body></html>"
                     : "<html><body>Доступ ограничен по решению суда</body></html>"));
  }

  TestNetwork network_;
  fs::path resources_ = TestNetwork::scratch() / "veltor";
  fs::path cleaner_mark_ = TestNetwork::scratch() / "cleaner-ran";
  std::string record_ = (TestNetwork::scratch() / "standin-record").string();
  std::mutex mutex_;
  std::set<std::string> open_hosts_;
  HttpsTestServer server_;
  std::unique_ptr<framework::App> app_;
};

}  // namespace veltor::testing
