#pragma once
// Whether a verified update package may take the running program's place. The signature says
// who made the package, not what it is: an old release or a file that is no program at all
// verifies as well. So the package must carry, in its own signed bytes, the version offered.
#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "framework/semver.hpp"

namespace veltor {

// Fails, naming what is wrong, unless `package` is an x86-64 ELF executable whose program note
// names `identifier` and exactly the `offered` version, and that version is above `running`.
Result<void> check_update_package(std::span<const std::uint8_t> package,
                                  std::string_view identifier, const framework::SemVer& offered,
                                  const framework::SemVer& running);

}  // namespace veltor
