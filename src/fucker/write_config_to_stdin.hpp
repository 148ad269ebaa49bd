#pragma once
#include <string>

#include "platform/system_handle.hpp"

namespace veltor {

// Writes all of `config` to the child's standard-input pipe and closes it. On the first failed
// write it stops and prints "Failed to write to stdin: " and the error on standard error.
void write_config_to_stdin(platform::SystemHandle stdin_pipe, std::string config);

}  // namespace veltor
