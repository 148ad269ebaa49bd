#pragma once
#include "framework/context.hpp"
#include "base/result.hpp"

namespace veltor {

// The complete compiled-in context: built from constants only, safe on any thread.
Result<framework::Context> build_context();

}  // namespace veltor
