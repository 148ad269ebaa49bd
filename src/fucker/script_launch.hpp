#pragma once
// Starts one of the shipped scripts through the command interpreter, not waited for.
#include <string_view>

#include "framework/app.hpp"
#include "base/result.hpp"

namespace veltor {

Result<void> launch_script(framework::AppHandle handle, std::string_view batch_resource,
                           std::string_view not_found_message,
                           std::string_view start_failure_message);

}  // namespace veltor
