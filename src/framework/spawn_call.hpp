#pragma once
// A call answered from the worker pool: whatever the body does, throws included, the call is
// answered, so the page's promise never hangs.
#include <functional>

#include "framework/invoke.hpp"

namespace veltor::framework {

// Runs `body` as a task of the application's worker pool with its own copy of the call; nothing
// holds, waits for or cancels it. A body that throws, whatever it throws, has its call
// answered with an error (the exception's text when it has one).
void spawn_call(const Invoke& invoke, std::function<void(const Invoke&)> body);

}  // namespace veltor::framework
