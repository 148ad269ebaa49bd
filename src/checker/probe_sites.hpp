#pragma once
#include <string_view>

namespace veltor {

// What is probed for a probe-site entry: the entry up to its first ":", so a port is dropped.
std::string_view probe_domain(std::string_view site_entry);

}  // namespace veltor
