#pragma once
#include <string>
#include <string_view>

namespace veltor::network {

// The host part of a URL text: after the first "://" up to the next "://" (or the whole text
// when there is none), cut at its first "/". Port, user information and case are kept.
std::string url_host(std::string_view url);

}  // namespace veltor::network
