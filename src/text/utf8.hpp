#pragma once
// UTF-8 decoding that never fails: each maximal ill-formed subsequence becomes one U+FFFD,
// the same repair that browsers and most HTTP clients apply.
#include <cstddef>
#include <string>
#include <string_view>

namespace veltor::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point that starts at `pos` and advances `pos` past it.
char32_t decode_utf8(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t code_point);

// `bytes` as valid UTF-8, ill-formed sequences replaced.
std::string repair_utf8(std::string_view bytes);

}  // namespace veltor::text
