/*
 * Resolves the /proc/self/exe link to the executable's canonical path; an error from the system
 * becomes a failure.
 */
#include <system_error>

#include "platform/executable.hpp"

namespace veltor::platform {

Result<std::filesystem::path> read_executable_path() {
  std::error_code ec;
  auto path = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return fail("cannot determine the executable's path: " + ec.message());
  return path;
}

}  // namespace veltor::platform
