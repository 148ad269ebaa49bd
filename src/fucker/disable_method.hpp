#pragma once
#include "framework/app.hpp"
#include "base/result.hpp"

namespace veltor {
// Stops one method process, then starts the cleaner.
Result<void> disable_method(framework::AppHandle handle);
}  // namespace veltor
