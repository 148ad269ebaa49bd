/*
 * On Linux the resolved path's native string is passed on unchanged.
 */
#include "platform/argument_path.hpp"

namespace veltor::platform {

std::string argument_path_text(const std::filesystem::path& resolved) {
  return resolved.string();
}

}  // namespace veltor::platform
