// Times one passing check on loopback against the pauses it must hold (2 sites x 1.5 s).
// Runs inside the private network that bench/check_bench.sh creates.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "checker/start_checker.hpp"
#include "checker_world.hpp"
#include "network/network_checker.hpp"

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  veltor::testing::CheckerWorld world;
  veltor::Json args = veltor::Json::array();
  for (const auto& domain : veltor::testing::probe_domains()) args.push_back("--unblock=" + domain);
  const veltor::Json config = {{"args", args}};
  const double pauses = 1.5 * static_cast<double>(veltor::settings::probe_sites.size());

  // One probe alone, for the share of the probes in the figure below.
  for (const auto& domain : veltor::testing::probe_domains()) {
    const auto start = std::chrono::steady_clock::now();
    veltor::network::check_host(veltor::network::NetworkChecker{}, domain);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "one probe of %s: %.1f ms\n", domain.c_str(), took.count());
  }

  double worst = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::fflush(stdout);
    auto answer = veltor::start_checker(config, world.app());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!answer.ok() || !*answer) {
      std::fprintf(stderr, "run %d did not pass\n", i + 1);
      return 1;
    }
    worst = std::max(worst, took.count());
    std::fprintf(stderr, "run %d: %.3f s wall, %.3f s of pauses, %.1f ms beyond them\n", i + 1,
                 took.count(), pauses, (took.count() - pauses) * 1000);
  }
  std::fprintf(stderr, "slowest of %d passing checks: %.3f s (goal: at most 3.1 s) %s\n", runs,
               worst, worst <= 3.1 ? "OK" : "OVER");
  return 0;
}
