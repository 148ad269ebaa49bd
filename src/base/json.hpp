#pragma once
// The JSON vocabulary of the native side, below every other part of it.
#include <nlohmann/json.hpp>

namespace veltor {
using Json = nlohmann::json;
// For documents whose member order is part of their contract (the proxy configuration).
using OrderedJson = nlohmann::ordered_json;
}  // namespace veltor
