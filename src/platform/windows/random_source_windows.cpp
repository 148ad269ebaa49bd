/*
 * Fills a buffer from the system's preferred random generator and returns false as soon as one
 * request fails.
 */
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "platform/random_source.hpp"

namespace veltor::platform {

bool fill_random(unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    // At most 1 MiB per call, so each count fits a ULONG.
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(size, 1 << 20));
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    bytes += chunk;
    size -= chunk;
  }
  return true;
}

}  // namespace veltor::platform
