/*
 * Decides whether a URL or a page body looks like a block notice: the text is lower-cased with
 * to_lower_full, then each fixed marker is searched as a plain substring, and one hit anywhere is
 * enough.
 */
#include "network/block_markers.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "network/unicode_lower.hpp"
#include "veltor/settings.hpp"

namespace veltor::network {
namespace {

// Markers match inside longer words, so any URL whose host or path contains "block", such as one
// ending in /Blocked, counts.
constexpr std::array<std::string_view, 5> kUrlMarkers{"block", "warning", "blocked", "rkn",
                                                      "restriction"};
// The last phrase is the contact address the regulator prints on its block pages.
constexpr std::array<std::string_view, 5> kPagePhrases{
    "заблокирован", "доступ ограничен", "access denied", "blocked by", settings::regulator_email};

constexpr bool has_no_ascii_capitals(std::string_view text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') return false;
  }
  return true;
}
static_assert(has_no_ascii_capitals(settings::regulator_email),
              "the regulator's address is compared with lower-cased text: write it in lower case");

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& markers) {
  // The markers are stored in lower case, so lowering the text once per call makes every search
  // case-insensitive.
  const std::string lowered = to_lower_full(text);
  return std::any_of(markers.begin(), markers.end(), [&](std::string_view marker) {
    return lowered.find(marker) != std::string::npos;
  });
}

}  // namespace

bool is_block_url(std::string_view url) { return contains_any(url, kUrlMarkers); }

bool is_block_page(std::string_view body) { return contains_any(body, kPagePhrases); }

}  // namespace veltor::network
