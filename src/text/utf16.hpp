#pragma once
// UTF-16, the text of the Windows API, to and from UTF-8; neither direction fails.
#include <string>
#include <string_view>

namespace veltor::text {

// Ill-formed UTF-8 sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view utf16);

}  // namespace veltor::text
