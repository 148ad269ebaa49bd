#include <windows.h>

#include <algorithm>

#include "platform/pipe_write.hpp"
#include "platform/windows/wide.hpp"

namespace veltor::platform {

// A reader that has gone away makes the write fail (ERROR_NO_DATA): Windows has no signal
// for it.
Result<void> write_to_pipe(const SystemHandle& pipe, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    DWORD written = 0;
    if (!::WriteFile(reinterpret_cast<HANDLE>(pipe.get()), bytes.data(), chunk, &written, nullptr)) {
      return fail(windows_detail::error_text(::GetLastError()));
    }
    if (written == 0) return fail("write returned zero bytes");
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace veltor::platform
