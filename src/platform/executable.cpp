#include "platform/executable.hpp"

namespace veltor::platform {

namespace {

// Once an update has replaced the file, the system may name a deleted file or the new one:
// the path is read once, as the program loads, and that answer serves the restart and every
// resource lookup.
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
