#pragma once
// Lays out a perfect-hash map for a fixed key set, for the lookup in context/asset_table.hpp.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "context/asset_table.hpp"
#include "base/result.hpp"

namespace veltor::tools {

struct PerfectHash {
  std::uint64_t hash_key = 0;
  std::vector<context::Displacement> displacements;
  std::vector<std::size_t> slot_of;  // keys[i] lands on slot_of[i]; a permutation of 0..n-1
};

// Hash-and-displace: keys are grouped by their displacement pair (about five a pair), the
// largest groups placed first, each trying pairs until all its keys land on free slots; a new
// hash key is drawn when a group finds none. Deterministic: the same keys give the same map.
// Fails on duplicate keys.
Result<PerfectHash> build_perfect_hash(std::span<const std::string> keys);

}  // namespace veltor::tools
