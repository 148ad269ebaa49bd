#pragma once
// Writing to the writing end of a pipe that a child reads (the proxy program's configuration).
#include <string_view>

#include "base/result.hpp"
#include "platform/system_handle.hpp"

namespace veltor::platform {

// Writes all of `bytes`; on the first failed write, stops with the system's reason (a write
// that takes nothing is a failure too). A reader that has gone away is an error, never the
// end of this program.
Result<void> write_to_pipe(const SystemHandle& pipe, std::string_view bytes);

}  // namespace veltor::platform
