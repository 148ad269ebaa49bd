#include "framework/lone_surrogates.hpp"

#include <optional>

namespace veltor::framework {
namespace {

// The code unit of the "\uXXXX" escape at `at`, if there is a whole one.
std::optional<unsigned> escaped_unit(std::string_view json, std::size_t at) {
  if (json.size() < at + 6 || json[at] != '\\' || json[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = json[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = unsigned(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = unsigned(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = unsigned(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string replace_lone_surrogates(std::string_view json) {
  // With no backslash-u, the text cannot hold such an escape and is returned as it is.
  if (json.find("\\u") == std::string_view::npos) return std::string(json);
  std::string out;
  out.reserve(json.size());
  bool in_string = false;
  std::size_t i = 0;
  while (i < json.size()) {
    const char c = json[i];
    // An escaped quote is consumed together with its backslash below, so only real quotes toggle
    // in_string.
    if (c == '"') in_string = !in_string;
    if (!in_string || c != '\\') {
      out += c;
      ++i;
      continue;
    }
    const auto unit = escaped_unit(json, i);
    if (!unit) {
      // Any other escape, or a broken one the reader will refuse: taken whole, two characters.
      out.append(json.substr(i, 2));
      i += 2;
      continue;
    }
    if (is_high(*unit)) {
      if (auto next = escaped_unit(json, i + 6); next && is_low(*next)) {
        out.append(json.substr(i, 12));
        i += 12;
        continue;
      }
    }
    if (is_high(*unit) || is_low(*unit)) {
      out += "\\ufffd";
    } else {
      out.append(json.substr(i, 6));
    }
    i += 6;
  }
  return out;
}

}  // namespace veltor::framework
