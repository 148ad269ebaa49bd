/*
 * Opens an address with xdg-open as a hidden child; only a failed start is reported, and the child
 * is not kept.
 */
#include "platform/open_external.hpp"
#include "platform/spawn.hpp"

namespace veltor::platform {

Result<void> open_external(const std::string& address) {
  auto started = spawn_hidden("xdg-open", {address}, StdinMode::Inherit,
                              "failed to open " + address);
  if (!started) return started.error();
  return {};
}

}  // namespace veltor::platform
