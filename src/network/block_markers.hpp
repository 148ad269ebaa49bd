#pragma once
#include <string_view>

namespace veltor::network {

// Substring tests on the fully lower-cased text.
bool is_block_url(std::string_view url);
bool is_block_page(std::string_view body);

}  // namespace veltor::network
