/*
 * Decodes and encodes UTF-8 one code point at a time. repair_utf8 chains the two to rewrite any
 * byte string as well-formed UTF-8.
 */
#include "text/utf8.hpp"

namespace veltor::text {
namespace {

bool in(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

}  // namespace

// Requires pos < text.size(). The leads C0, C1 and F5..FF, and stray continuation bytes 80..BF,
// each give U+FFFD and consume exactly one byte.
char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;

  int trailing = 0;
  char32_t value = 0;
  // The allowed range of the first continuation byte excludes overlong forms, surrogates and
  // code points above U+10FFFF; every later continuation byte is 80..BF.
  unsigned char low = 0x80, high = 0xBF;
  if (in(lead, 0xC2, 0xDF)) {
    trailing = 1, value = lead & 0x1F;
  } else if (in(lead, 0xE0, 0xEF)) {
    trailing = 2, value = lead & 0x0F;
    // A0 for E0 excludes overlong three-byte forms and 9F for ED excludes surrogates. Below, 90
    // for F0 excludes overlong four-byte forms and 8F for F4 keeps results at or below U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (in(lead, 0xF0, 0xF4)) {
    trailing = 3, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kReplacementCharacter;
  }
  for (int i = 0; i < trailing; ++i) {
    // A truncated or broken sequence returns without consuming the offending byte. So E2 82 41
    // yields one U+FFFD, and then 'A' on the next call.
    if (pos >= text.size()) return kReplacementCharacter;
    const auto next = static_cast<unsigned char>(text[pos]);
    if (!in(next, low, high)) return kReplacementCharacter;  // `next` starts the next unit
    value = (value << 6) | (next & 0x3F);
    ++pos;
    low = 0x80, high = 0xBF;
  }
  return value;
}

// Picks the length from the code point's range. For U+00E9, 0xE9 >> 6 is 3, giving C3, and 0xE9 &
// 0x3F is 0x29, giving A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string repair_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Runs of ASCII are copied whole: bodies are mostly markup.
    std::size_t ascii_end = pos;
    while (ascii_end < bytes.size() && static_cast<unsigned char>(bytes[ascii_end]) < 0x80) {
      ++ascii_end;
    }
    out.append(bytes.substr(pos, ascii_end - pos));
    pos = ascii_end;
    // Here pos is at a byte of 0x80 or more. Decoding and re-encoding a valid sequence gives back
    // the same bytes, so well-formed input comes out unchanged.
    if (pos < bytes.size()) append_utf8(out, decode_utf8(bytes, pos));
  }
  return out;
}

}  // namespace veltor::text
