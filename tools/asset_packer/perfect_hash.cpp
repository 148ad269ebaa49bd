#include "perfect_hash.hpp"

#include <algorithm>
#include <numeric>
#include <set>
#include <string_view>

namespace veltor::tools {
namespace {

constexpr std::size_t kKeysPerDisplacement = 5;
constexpr int kMaxHashKeys = 1000;

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// One attempt with one hash key; false when some group finds no free pair.
bool try_layout(std::span<const std::string> keys, std::uint64_t hash_key, PerfectHash& out) {
  const std::size_t n = keys.size();
  const std::size_t groups = std::max<std::size_t>(1, (n + kKeysPerDisplacement - 1) /
                                                          kKeysPerDisplacement);
  std::vector<context::Hash128> hashes(n);
  std::vector<std::vector<std::size_t>> members(groups);
  for (std::size_t i = 0; i < n; ++i) {
    hashes[i] = context::asset_hash(keys[i], hash_key);
    members[context::displacement_index(hashes[i], groups)].push_back(i);
  }
  std::vector<std::size_t> order(groups);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return members[a].size() > members[b].size();
  });

  out.hash_key = hash_key;
  out.displacements.assign(groups, {});
  out.slot_of.assign(n, 0);
  std::vector<bool> taken(n, false);
  std::vector<std::size_t> slots;
  for (std::size_t group : order) {
    const auto& keys_here = members[group];
    if (keys_here.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        slots.clear();
        for (std::size_t k : keys_here) {
          const std::size_t slot = context::displaced_slot(hashes[k], {d1, d2}, n);
          if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) break;
          slots.push_back(slot);
        }
        if (slots.size() != keys_here.size()) continue;
        for (std::size_t j = 0; j < slots.size(); ++j) {
          taken[slots[j]] = true;
          out.slot_of[keys_here[j]] = slots[j];
        }
        out.displacements[group] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return false;
  }
  return true;
}

}  // namespace

Result<PerfectHash> build_perfect_hash(std::span<const std::string> keys) {
  std::set<std::string_view> distinct(keys.begin(), keys.end());
  if (distinct.size() != keys.size()) return fail("duplicate asset key");
  PerfectHash layout;
  if (keys.empty()) return layout;
  std::uint64_t seed = 0x76656c746f72ULL;
  for (int attempt = 0; attempt < kMaxHashKeys; ++attempt)
    if (try_layout(keys, splitmix64(seed), layout)) return layout;
  return fail("no perfect-hash layout found for " + std::to_string(keys.size()) + " keys");
}

}  // namespace veltor::tools
