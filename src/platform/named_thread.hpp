#pragma once
// A thread of a given name and stack size, for the one job that needs both (the context's
// build, whose generated tables take a deep stack).
#include <cstddef>
#include <functional>
#include <string>

#include "base/result.hpp"

namespace veltor::platform {

// Runs `job` on a new thread called `name` with a stack of `stack_size` bytes and waits for
// it to end. Fails with the system's reason when the thread cannot be created. Linux keeps 15
// bytes of a thread's name.
Result<void> run_on_named_thread(const std::string& name, std::size_t stack_size,
                                 std::function<void()> job);

}  // namespace veltor::platform
