// Prints the cost of the embedded table's lookup and of whole answers (with decompression),
// and its stored and decompressed sizes. Run through bench/asset_lookup.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "context/asset_request.hpp"
#include "context/embedded_assets.hpp"

namespace {

// Calls f back to back with its index and returns the mean time per call in nanoseconds. The clock
// is read once before and once after, so loop overhead is included.
template <class F>
double nanoseconds_per_call(long calls, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < calls; ++i) f(i);
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / double(calls);
}

}  // namespace

int main() {
  using namespace veltor::context;
  const AssetTable& table = embedded_asset_table();
  const std::size_t n = table.entries.size();
  std::vector<std::string> misses;
  // Each miss is a real key with "x" appended, built here so that string construction stays out of
  // the timed loop.
  for (const auto& entry : table.entries) misses.push_back(std::string(entry.key) + "x");

  // Entries with identical files share one body pointer, so bodies are counted once by address.
  // stored sums those distinct stored bodies, and size sums every entry's recorded decompressed
  // size.
  std::size_t stored = 0, size = 0;
  std::vector<const void*> bodies;
  for (const auto& entry : table.entries) {
    size += entry.size;
    if (std::find(bodies.begin(), bodies.end(), entry.body.data()) == bodies.end()) {
      bodies.push_back(entry.body.data());
      stored += entry.body.size();
    }
  }
  std::printf("table: %zu keys, %zu displacement pairs, %zu bodies, %zu bytes stored for %zu\n",
              n, table.displacements.size(), bodies.size(), stored, size);

  // Writing each result into a volatile keeps the compiler from dropping the measured calls.
  volatile std::size_t sink = 0;
  const long calls = 5'000'000;
  const double hit = nanoseconds_per_call(calls, [&](long i) {
    // i % n cycles through every key in table order.
    sink = sink + (table.find(table.entries[std::size_t(i) % n].key) != nullptr);
  });
  const double miss = nanoseconds_per_call(calls, [&](long i) {
    sink = sink + (table.find(misses[std::size_t(i) % n]) != nullptr);
  });
  std::printf("find: %.1f ns a hit, %.1f ns a miss\n", hit, miss);

  for (const char* address : {"app://localhost/", "app://localhost/fucker",
                              "app://localhost/favicon.ico"}) {
    // Each answer runs the whole request path, lookup and decompression included, for the root
    // document, a page path and the icon.
    const double answer = nanoseconds_per_call(20'000, [&](long) {
      sink = sink + answer_asset_request(table, address, "app://localhost").body.size();
    });
    std::printf("answer %s: %.1f us\n", address, answer / 1000.0);
  }
  // The largest file: decompression dominates.
  const AssetEntry* largest = &table.entries[0];
  // Starts from the first entry, so the table must not be empty; on equal sizes the earlier entry
  // stays.
  for (const auto& entry : table.entries)
    if (entry.size > largest->size) largest = &entry;
  const std::string address = "app://localhost" + std::string(largest->key);
  const double big = nanoseconds_per_call(200, [&](long) {
    sink = sink + answer_asset_request(table, address, "app://localhost").body.size();
  });
  std::printf("answer %s (%u bytes): %.1f us\n", address.c_str(), largest->size, big / 1000.0);
  return 0;
}
