/*
 * Closes a raw handle value by passing it to CloseHandle.
 */
#include <windows.h>

#include "platform/system_handle.hpp"

namespace veltor::platform {

void SystemHandle::close_raw(Raw value) { ::CloseHandle(reinterpret_cast<HANDLE>(value)); }

}  // namespace veltor::platform
