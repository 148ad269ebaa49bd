#pragma once
#include <functional>
#include <optional>

#include "framework/context.hpp"
#include "base/result.hpp"

namespace veltor {

// Runs `build` on a named thread with an 8 MiB stack and waits for it. Fails with the system
// error when the thread cannot be created; gives nothing when the build failed or threw.
Result<std::optional<framework::Context>> build_on_context_thread(
    std::function<Result<framework::Context>()> build);

}  // namespace veltor
