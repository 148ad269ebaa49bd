#pragma once
// The argument list of a method configuration, as the checker hands it to winws.exe.
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace veltor {

// Rewrites, in place, every string item that begins with one of the file options so that it
// names the shipped file instead of the configuration's own value. Other items stay as they are.
void patch_zapret_args(Json& args, std::string_view hostlist, std::string_view quic_payload,
                       std::string_view tls_payload, std::string_view ipset);

// The string items in order; every other item is skipped.
std::vector<std::string> collect_string_args(const Json& args);

}  // namespace veltor
