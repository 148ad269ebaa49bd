#pragma once
#include "framework/app.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace veltor {
// Tests one method configuration on the live network; true when it passed.
Result<bool> start_checker(const Json& config_to_check, framework::AppHandle handle);
}  // namespace veltor
