// Resident memory after 600,000 store handles made by the page's create_store, kept open and
// then closed through "plugin:resources|close".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "plugins/store/store_plugin.hpp"
#include "updater_test_app.hpp"

namespace {

// Reads the kB number after "VmRSS:"; atol skips the spaces and stops at " kB". The result is -1
// when the file has no such line.
long rss_kb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // The number of create_store calls per round comes from the first argument, or 600000 if none is
  // given.
  const long calls = argc > 1 ? std::atol(argv[1]) : 600000;
  std::string pattern = (std::filesystem::temp_directory_path() / "handles-XXXXXX").string();
  const std::filesystem::path home = ::mkdtemp(pattern.data());
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  veltor::testing::UpdaterTestApp app(nullptr, {}, std::nullopt);
  auto store = veltor::make_store_plugin();
  (void)store->initialize(app.app(), nullptr);
  app.app().add_module(std::move(store));

  // Returns how much the resident size grew in kB over one round; with close set, each handle is
  // closed right after it is made.
  auto round = [&](bool close) {
    const long before = rss_kb();
    for (long i = 0; i < calls; ++i) {
      auto rid = app.call("store", "create_store", {{"path", "store.bin"}}).value;
      if (close) (void)app.call("resources", "close", {{"rid", rid}});
    }
    return rss_kb() - before;
  };
  // The round that closes each handle runs first; the round that keeps them is measured from where
  // it left off, and its handles stay in the table for the count printed below.
  const long closed = round(true);
  const long kept = round(false);
  // Dividing kB by 1024 gives MB; %+ prints the sign, since the size can also shrink.
  std::printf("%ld create_store calls, each handle closed: RSS %+.1f MB\n", calls, closed / 1024.0);
  std::printf("%ld create_store calls, handles kept: RSS %+.1f MB (%zu entries)\n", calls,
              kept / 1024.0, app.app().resources().size());
  std::filesystem::remove_all(home);
  return 0;
}
