#pragma once
#include <string>
#include <string_view>

namespace veltor {

// The proxy program's configuration for the user `uuid`, as UTF-8 JSON text. Member order is
// part of the format the proxy program is given, so it is kept as written.
std::string proxy_config(std::string_view uuid);

}  // namespace veltor
