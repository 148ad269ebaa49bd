#pragma once
// The Content-Type of an answered asset: the format its first bytes show, else its extension.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace veltor::context {

// The type of a known binary or markup format recognised by its first bytes; nothing for plain
// text and anything unrecognised.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> body);

// The type for the text after the last "." of `path` (all of `path` when it has none),
// compared exactly; "text/html" for anything not in the table.
std::string_view content_type_for_extension(std::string_view path);

// Sniffing first, except for ".svg" paths, whose XML would not sniff as an image.
std::string_view content_type_of(std::string_view path, std::span<const std::uint8_t> body);

}  // namespace veltor::context
