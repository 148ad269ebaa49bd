#pragma once
#include "framework/app.hpp"
#include "base/result.hpp"

namespace veltor {
// Starts winws.exe with the built-in option list; answers as soon as it has started.
Result<void> zapret_method(framework::AppHandle handle);
}  // namespace veltor
