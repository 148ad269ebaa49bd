#pragma once
// The packages of other builds that the build makes for the updater's tests (see this folder's
// CMakeLists.txt), and the versions they carry.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "minisign_fixture.hpp"

namespace veltor::testing {

inline const std::string kNewerVersion = VELTOR_NEWER_VERSION;
inline const std::string kOlderVersion = VELTOR_OLDER_VERSION;

inline std::filesystem::path update_fixture(const std::string& name) {
  return std::filesystem::path(VELTOR_UPDATE_FIXTURES) / name;
}

inline std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace veltor::testing
