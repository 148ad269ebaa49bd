#pragma once
// The system's secure random source.
#include <cstddef>

namespace veltor::platform {

// Fills `size` bytes at `bytes`; false when the source cannot be read. Linux: getrandom;
// Windows: the system's preferred generator (BCryptGenRandom).
bool fill_random(unsigned char* bytes, std::size_t size);

}  // namespace veltor::platform
