#pragma once
#include <string>
#include <string_view>

namespace veltor::network {

// Full Unicode lower-casing of UTF-8 text (Unicode 14 data; U+0130 becomes "i" + U+0307).
// Ill-formed input is repaired on the way, so the result is always valid UTF-8.
std::string to_lower_full(std::string_view text);

// The lower-case mapping of one code point when it maps to exactly one code point.
char32_t lower_code_point(char32_t code_point);

}  // namespace veltor::network
