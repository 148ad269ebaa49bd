#pragma once
// Byte-level decoding of request paths and page documents.
#include <string>
#include <string_view>

namespace veltor::context {

// "%41" becomes "A"; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, one replacement per
// maximal ill-formed subpart (the Unicode recommendation browsers follow).
std::string utf8_lossy(std::string_view bytes);

}  // namespace veltor::context
