#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/executable.hpp"

namespace veltor::platform {

Result<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto path = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return fail("cannot determine the executable's path: " + ec.message());
  return path;
}

Result<std::filesystem::path> executable_dir() {
  auto path = executable_path();
  if (!path) return path.error();
  return path->parent_path();
}

}  // namespace veltor::platform
