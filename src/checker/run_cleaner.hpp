#pragma once
#include "framework/app.hpp"
#include "base/result.hpp"

namespace veltor {

// Starts the cleaner script, not waited for: "cleaner not found!" or "cleaner crashed".
Result<void> run_cleaner(framework::AppHandle handle);

}  // namespace veltor
