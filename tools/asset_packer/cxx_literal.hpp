#pragma once
// Writes bytes as C++ string literals for generated sources. A string literal compiles far
// faster and smaller than a brace list of numbers, which matters for megabytes of data.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>

namespace veltor::tools {

// The bytes as one or more adjacent literals ("..." "..."), one per line of about `width`
// characters. Printable ASCII stays as it is; everything else, and the characters a literal
// would misread ('"', '\\', '?'), becomes a three-digit octal escape, which a following digit
// cannot extend.
inline void write_byte_literal(std::ostream& out, std::span<const std::uint8_t> bytes,
                               std::string_view indent = "    ", std::size_t width = 100) {
  static constexpr char kOctal[] = "01234567";
  out << indent << '"';
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (column >= width) {
      out << "\"\n" << indent << '"';
      column = 0;
    }
    const std::uint8_t b = bytes[i];
    if (b >= 0x20 && b < 0x7f && b != '"' && b != '\\' && b != '?') {
      out << char(b);
      column += 1;
    } else {
      out << '\\' << kOctal[b >> 6] << kOctal[(b >> 3) & 7] << kOctal[b & 7];
      column += 4;
    }
  }
  out << '"';
}

inline void write_text_literal(std::ostream& out, std::string_view text) {
  write_byte_literal(
      out, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, "", ~std::size_t{0});
}

}  // namespace veltor::tools
