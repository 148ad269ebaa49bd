/*
 * Fills a buffer from getrandom, which may return fewer bytes than asked for.
 */
#include <sys/random.h>

#include <cerrno>

#include "platform/random_source.hpp"

namespace veltor::platform {

bool fill_random(unsigned char* bytes, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t got = getrandom(bytes + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short read only moves the fill position forward; EINTR retries, and any other error fails.
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace veltor::platform
