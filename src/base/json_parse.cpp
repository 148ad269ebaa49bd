/*
 * Reads outside JSON text in one pass, refusing through the parser's callback each array or object
 * that would open beyond the bound, so a too-deep text yields only its outer levels and a TooDeep
 * mark. parse_json turns that reading into a value or a message; json_depth measures a built value
 * with its own stack.
 */
#include "base/json_parse.hpp"

#include <string>
#include <utility>
#include <vector>

namespace veltor {

JsonReading read_json(std::string_view text, int envelope_levels) {
  // These are the levels allowed in all: with envelope_levels 1, a container may still open inside
  // 512 others, 513 levels.
  const int bound = kJsonMaxDepth + envelope_levels;
  bool too_deep = false;
  // The library's parser keeps its own stack; a container refused here is skipped unbuilt,
  // and so is everything inside it.
  Json::parser_callback_t refuse_deeper = [&](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start ||
                       event == Json::parse_event_t::array_start;
    // `depth` counts the containers already open around this one.
    if (opens && depth >= bound) {
      too_deep = true;
      return false;
    }
    return true;
  };
  JsonReading reading;
  Json value = Json::parse(text.begin(), text.end(), refuse_deeper, /*allow_exceptions=*/false);
  // A parse failure leaves the reading NotJson, its value null.
  if (value.is_discarded()) return reading;
  reading.state = too_deep ? JsonReading::State::TooDeep : JsonReading::State::Value;
  reading.value = std::move(value);
  return reading;
}

Result<Json> parse_json(std::string_view text) {
  JsonReading reading = read_json(text);
  switch (reading.state) {
    case JsonReading::State::Value:
      return std::move(reading.value);
    case JsonReading::State::TooDeep:
      return fail("JSON text nested deeper than " + std::to_string(kJsonMaxDepth) + " levels");
    case JsonReading::State::NotJson:
      break;
  }
  return fail("not JSON text");
}

int json_depth(const Json& value) {
  int deepest = 0;
  std::vector<std::pair<const Json*, int>> pending{{&value, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    // Only containers count, so a lone scalar gives 0 and [[]] gives 2.
    if (depth > deepest) deepest = depth;
    for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

}  // namespace veltor
