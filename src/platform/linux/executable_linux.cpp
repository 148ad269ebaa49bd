#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/executable.hpp"

namespace veltor::platform {

namespace {

Result<std::filesystem::path> read_executable_path() {
  std::error_code ec;
  auto path = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return fail("cannot determine the executable's path: " + ec.message());
  return path;
}

// Once an update has replaced the file, /proc/self/exe names a deleted file: the path is read
// once, as the program loads, and that answer serves the restart and every resource lookup.
const Result<std::filesystem::path>& path_at_start() {
  static const Result<std::filesystem::path> path = read_executable_path();
  return path;
}

[[maybe_unused]] const bool read_at_load = path_at_start().ok();

}  // namespace

Result<std::filesystem::path> executable_path() { return path_at_start(); }

Result<std::filesystem::path> executable_dir() {
  auto path = executable_path();
  if (!path) return path.error();
  return path->parent_path();
}

}  // namespace veltor::platform
