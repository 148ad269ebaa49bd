#pragma once
// The maps the crash test's child saves, one per step number: every member follows from "n",
// so a file mixing two steps, or cut short, is told apart from a whole one.
#include <cstdint>
#include <string>

#include "base/json.hpp"

namespace veltor::testing {

inline constexpr const char* kSaveLoopIdentifier = "com.veltor.discord";

inline Json save_loop_map(std::uint64_t n) {
  // 16 to 144 KiB, so one save takes several writes.
  const std::size_t size = 16 * 1024 + (n * 7919) % (128 * 1024);
  std::string blob;
  blob.reserve(size);
  const std::string unit = std::to_string(n) + "Ж;";
  while (blob.size() < size) blob += unit;
  return {{"n", n}, {"data", blob}, {"autostart", n % 2 == 0}};
}

}  // namespace veltor::testing
