/*
 * Chooses the Content-Type for an asset response. content_type_of first tries sniff_content_type,
 * which checks a fixed table of leading signatures in order and then an HTML start-tag test. It
 * then falls back to content_type_for_extension, which looks the extension up in a small table and
 * defaults to "text/html". Paths ending in ".svg" skip sniffing. Only constexpr tables and pure
 * functions are involved, with no shared mutable state.
 */
#include "context/content_type.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace veltor::context {
namespace {

// A signature: `bytes` must appear starting at `offset` in the body for `type` to be reported.
struct Magic {
  std::size_t offset;
  std::string_view bytes;
  std::string_view type;
};

using namespace std::string_view_literals;

// Signatures at a fixed offset. Only formats with a signature that text never starts with.
constexpr std::array kMagic{
    Magic{0, "\x89PNG\r\n\x1a\n"sv, "image/png"sv},
    Magic{0, "GIF87a"sv, "image/gif"sv},
    Magic{0, "GIF89a"sv, "image/gif"sv},
    Magic{0, "\xFF\xD8\xFF"sv, "image/jpeg"sv},
    Magic{8, "WEBP"sv, "image/webp"sv},
    Magic{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"sv},
    Magic{0, "wOFF"sv, "application/font-woff"sv},
    Magic{0, "wOF2"sv, "application/font-woff"sv},
    Magic{0, "\x00\x01\x00\x00\x00"sv, "application/font-sfnt"sv},
    Magic{0, "OTTO"sv, "application/font-sfnt"sv},
    Magic{4, "ftyp"sv, "video/mp4"sv},
    Magic{0, "\x1A\x45\xDF\xA3"sv, "video/webm"sv},
    Magic{0, "\x00\x61\x73\x6D"sv, "application/wasm"sv},
    Magic{0, "%PDF-"sv, "application/pdf"sv},
    Magic{0, "PK\x03\x04"sv, "application/zip"sv},
    Magic{0, "\x1F\x8B"sv, "application/gzip"sv},
};

// Opening tags that mark an HTML document, after optional white space and byte-order mark.
constexpr std::array kHtmlStarts{"<!doctype html"sv, "<html"sv, "<head"sv, "<body"sv};

bool at_offset(std::span<const std::uint8_t> body, const Magic& magic) {
  // A body too short to hold the signature at its offset is no match, and this check also keeps
  // the loop inside the span; for example, the WEBP entry needs at least 12 bytes.
  if (body.size() < magic.offset + magic.bytes.size()) return false;
  for (std::size_t i = 0; i < magic.bytes.size(); ++i)
    if (body[magic.offset + i] != static_cast<unsigned char>(magic.bytes[i])) return false;
  return true;
}

bool looks_like_html(std::span<const std::uint8_t> body) {
  std::size_t at = 0;
  if (body.size() >= 3 && body[0] == 0xEF && body[1] == 0xBB && body[2] == 0xBF) at = 3;
  while (at < body.size() && (body[at] == ' ' || body[at] == '\t' || body[at] == '\r' ||
                              body[at] == '\n' || body[at] == '\f'))
    ++at;
  for (std::string_view start : kHtmlStarts) {
    // `at` never exceeds body.size(), so this subtraction cannot wrap; tags longer than what
    // remains are skipped.
    if (body.size() - at < start.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < start.size() && same; ++i)
      same = std::tolower(body[at + i]) == static_cast<unsigned char>(start[i]);
    if (!same) continue;
    // The name must end there: "<header" is not "<head".
    const std::size_t end = at + start.size();
    // Example: "\n<!DOCTYPE html>" skips the newline, matches the first tag, and the following '>'
    // ends the name.
    if (end == body.size() || body[end] == '>' || body[end] == ' ' || body[end] == '\t' ||
        body[end] == '\r' || body[end] == '\n')
      return true;
  }
  return false;
}

constexpr auto kExtensions = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"bin", "application/octet-stream"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
});

}  // namespace

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> body) {
  for (const Magic& magic : kMagic)
    if (at_offset(body, magic)) return magic.type;
  if (looks_like_html(body)) return "text/html";
  return std::nullopt;
}

std::string_view content_type_for_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  // The comparison is exact and case-sensitive: "app.JS", and a dotless name such as "LICENSE",
  // both fall through to "text/html".
  for (const auto& [known, type] : kExtensions)
    if (known == extension) return type;
  return "text/html";
}

std::string_view content_type_of(std::string_view path, std::span<const std::uint8_t> body) {
  // Order matters: a PNG body stored as "logo.txt" is still served as image/png, while text bodies
  // sniff to nothing and take the extension's type.
  if (!path.ends_with(".svg"))
    if (auto sniffed = sniff_content_type(body)) return *sniffed;
  return content_type_for_extension(path);
}

}  // namespace veltor::context
