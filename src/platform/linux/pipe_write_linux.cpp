/*
 * Writes a whole buffer to a pipe descriptor, looping over partial writes.
 */
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/pipe_write.hpp"

namespace veltor::platform {

Result<void> write_to_pipe(const SystemHandle& pipe, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(static_cast<int>(pipe.get()), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::error_code(errno, std::system_category()).message());
    // Without this check a write that takes nothing would loop for ever; an interrupted write is
    // simply retried.
    if (n == 0) return fail("write returned zero bytes");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace veltor::platform
