#pragma once
// Percent-decoding of request paths.
#include <string>
#include <string_view>

namespace veltor::context {

// "%41" becomes "A"; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace veltor::context
