#include "network/url_host.hpp"

namespace veltor::network {

std::string url_host(std::string_view url) {
  constexpr std::string_view kSeparator = "://";
  std::string_view rest = url;
  if (auto start = url.find(kSeparator); start != std::string_view::npos) {
    rest = url.substr(start + kSeparator.size());
    rest = rest.substr(0, rest.find(kSeparator));
  }
  return std::string(rest.substr(0, rest.find('/')));
}

}  // namespace veltor::network
