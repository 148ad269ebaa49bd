/*
 * Closes a raw handle as a Linux file descriptor, ignoring the result.
 */
#include <unistd.h>

#include "platform/system_handle.hpp"

namespace veltor::platform {

void SystemHandle::close_raw(Raw value) { ::close(static_cast<int>(value)); }

}  // namespace veltor::platform
