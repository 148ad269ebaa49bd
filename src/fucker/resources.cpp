#include "fucker/resources.hpp"

#include "platform/argument_path.hpp"

namespace veltor {

Result<std::filesystem::path> resolve_resource(framework::AppHandle handle,
                                               std::string_view relative,
                                               std::string_view failure_message) {
  auto dir = handle.resource_dir();
  if (!dir) return fail(std::string(failure_message));
  std::filesystem::path resolved = *dir;
  // Forward slashes separate components; each is appended with the system's separator.
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    if (end > start) resolved /= std::filesystem::path(relative.substr(start, end - start));
    start = end + 1;
  }
  return resolved;
}

Result<std::string> resolve_resource_arg(framework::AppHandle handle, std::string_view relative,
                                         std::string_view failure_message) {
  auto resolved = resolve_resource(handle, relative, failure_message);
  if (!resolved) return resolved.error();
  return platform::argument_path_text(*resolved);
}

}  // namespace veltor
