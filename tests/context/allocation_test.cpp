// A lookup allocates nothing: the global allocator of this test binary counts its calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "context/embedded_assets.hpp"

namespace {
// Counts calls to operator new in this binary. Relaxed order is enough because only the difference
// between two loads is checked.
std::atomic<long> allocations{0};
}

// A zero size asks malloc for one byte so each call still gets its own pointer. Failure throws, as
// operator new must.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace veltor::context {
namespace {

TEST(AssetLookup, FindsWithoutAllocating) {
  const AssetTable& table = embedded_asset_table();
  // The table is fetched before the first count, so only the lookups fall inside the measured
  // span: every key plus one miss.
  const long before = allocations.load();
  std::size_t found = 0;
  for (const auto& entry : table.entries) found += table.find(entry.key) != nullptr;
  found += table.find("/no/such/key.js") != nullptr;
  const long after = allocations.load();
  EXPECT_EQ(found, table.entries.size());
  EXPECT_EQ(after - before, 0);
}

}  // namespace
}  // namespace veltor::context
