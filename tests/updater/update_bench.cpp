// Figures of the updater against an HTTPS server on loopback: the check, and download, verify,
// check and install of a 2 MB and a 20 MB package, with the peak memory that the install adds. Runs
// inside the private network that bench/update_bench.sh creates.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "https_test_server.hpp"
#include "minisign_fixture.hpp"
#include "test_network.hpp"
#include "update_fixtures.hpp"
#include "updater_test_app.hpp"

namespace {

using namespace veltor;
using namespace veltor::testing;
using Clock = std::chrono::steady_clock;

// kB of /proc/self/status's `field` ("VmHWM", "VmRSS").
long status_kb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // Matches only a line that begins with field and a colon, then reads the number after the
    // colon.
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

// Starts the peak anew at the current resident size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Takes its argument by value so that sorting leaves the caller's vector as it was; with an even
// count, it picks the upper of the two middle values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // There is at least one run, so median and max_element always have a value to work on.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string host = "api.veltor.app";
  TestNetwork net({host});
  const auto dir = TestNetwork::scratch() / "bench";
  std::filesystem::create_directories(dir);
  const auto program = dir / "veltor-discord";

  std::string manifest;
  std::string package;
  std::string package_response;  // made once, so that the server adds no copy per request
  // A request for the version path gets the current manifest, and any other target gets the
  // package; both are captured by reference, so each offer changes what the next request sees.
  HttpsTestServer server(net.server_cert(), [&](Exchange& x) {
    if (x.request.target == "/version/current") {
      return x.send(http_response(200, manifest, {"Content-Type: application/json"}));
    }
    return x.send(package_response);
  });
  UpdaterTestApp app({{"endpoints", {"https://" + host + "/version/current"}},
                      {"pubkey", public_key_setting(update_keys_dir() / "update-test.pub")}},
                     {}, program);

  // The next release of the program (a small one), filled up to `size` after its end.
  const std::string newer_build = read_text(update_fixture("newer-build"));
  // The package is the newer build, padded to size with bytes computed from their index, so each
  // offer of a given size is the same; it is never shorter than the build.
  auto offer = [&](std::size_t size) {
    package = newer_build;
    package.resize(std::max(size, newer_build.size()));
    for (std::size_t i = newer_build.size(); i < package.size(); ++i) {
      package[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    // The response is made once per offer and then sent as it is for every download.
    package_response = http_response(200, package);
    write_text(dir / "package", package);
    // Signs the package as written, in the pre-hashed form, and puts that signature in the
    // manifest.
    const auto signature = minisign_sign(dir / "package", update_keys_dir() / "update-test.key", false);
    manifest = Json{{"version", kNewerVersion},
                    {"url", "https://" + host + "/packages/veltor-discord"},
                    {"signature", signature}}
                   .dump();
  };

  offer(1000);
  std::vector<double> checks;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    // Each check hands out a resource, which is closed after timing so the table does not grow
    // across runs.
    auto answer = app.call("updater", "check");
    checks.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!answer.ok) {
      std::fprintf(stderr, "check failed: %s\n", answer.value.dump().c_str());
      return 1;
    }
    (void)app.call("resources", "close", {{"rid", answer.value["rid"]}});
  }
  std::fprintf(stderr, "check against a loopback server: median %.1f ms of %d (slowest %.1f ms)\n",
               median(checks), runs, *std::max_element(checks.begin(), checks.end()));

  for (std::size_t mb : {2, 20}) {
    // mb << 20 is mb times 1,048,576 bytes, e.g. 2 << 20 = 2,097,152.
    offer(mb << 20);
    std::vector<double> took;
    long added_kb = 0;
    for (int i = 0; i < runs; ++i) {
      // The program is reset to old content before each run, so every install has to replace it.
      write_text(program, "the old program");
      auto rid = app.call("updater", "check").value["rid"];
      // The resident size is read, then the peak is reset, so that VmHWM minus before is the peak
      // that the install adds.
      const long before = status_kb("VmRSS");
      reset_peak();
      const auto start = Clock::now();
      auto answer = app.call("updater", "download_and_install",
                             {{"onEvent", channel_arg(1)}, {"rid", rid}});
      took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      // The largest figure over all runs is kept, not the median.
      added_kb = std::max(added_kb, status_kb("VmHWM") - before);
      // A run counts as good only if the call succeeds and the program file now equals the offered
      // package byte for byte.
      if (!answer.ok || read_text(program) != package) {
        std::fprintf(stderr, "install of %zu MB failed: %s\n", mb, answer.value.dump().c_str());
        return 1;
      }
      (void)app.call("resources", "close", {{"rid", rid}});
    }
    std::fprintf(stderr,
                 "download, verify and install of %zu MB: median %.1f ms of %d (slowest %.1f ms); "
                 "peak memory added %.1f MB\n",
                 mb, median(took), runs, *std::max_element(took.begin(), took.end()),
                 static_cast<double>(added_kb) / 1024.0);
  }
  return 0;
}
