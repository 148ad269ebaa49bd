#pragma once
// Reading JSON text that comes from outside the native side (page messages, the update
// manifest, the store file). A JSON value is copied, compared, written and, in some versions of
// the library, destroyed by recursion, one call per level of nesting: a text nested deeper than
// the bound never becomes a value, so none of these can run out of stack.
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace veltor {

// The deepest nesting of arrays and objects read from outside, the page's own bound too.
// `[]` is one level, `[[]]` two, a scalar none.
inline constexpr int kJsonMaxDepth = 512;

struct JsonReading {
  enum class State { Value, NotJson, TooDeep };
  State state = State::NotJson;
  // Value: the value. TooDeep: the outer levels only, every container beyond the bound left
  // out, enough to read an envelope's members but never the value itself. NotJson: null.
  Json value;
};

// Reads one JSON text, with only whitespace around it, nested at most `kJsonMaxDepth` levels
// plus `envelope_levels`: the levels a wire format wraps around the value that the bound is
// for. The text is read in one pass without recursion, whatever its depth.
JsonReading read_json(std::string_view text, int envelope_levels = 0);

// The value of `text`, or why there is none ("not JSON text", "JSON text nested deeper than
// 512 levels").
Result<Json> parse_json(std::string_view text);

// How many levels of arrays and objects `value` holds, counted without recursion.
int json_depth(const Json& value);

}  // namespace veltor
