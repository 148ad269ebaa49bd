#pragma once
#include "framework/invoke.hpp"

namespace veltor::framework::modules {

// Answers a call with a command's outcome: the value, or the error's text.
inline void answer(const Invoke& invoke, Result<Json> outcome) {
  if (outcome) {
    invoke.resolve(std::move(*outcome));
  } else {
    invoke.reject(outcome.error().message);
  }
}

}  // namespace veltor::framework::modules
