// Feeds arbitrary addresses through the asset request mapping against the embedded table.
// Input: origin, a NUL byte, then the address (without a NUL, the whole input is the address).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "context/asset_request.hpp"
#include "context/embedded_assets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view origin = "app://localhost";
  std::string_view address = input;
  if (auto nul = input.find('\0'); nul != std::string_view::npos) {
    origin = input.substr(0, nul);
    address = input.substr(nul + 1);
  }
  auto path = veltor::context::request_path(address, origin);
  (void)veltor::context::asset_key(path);
  auto response = veltor::context::answer_asset_request(veltor::context::embedded_asset_table(),
                                                        address, origin);
  if (response.status != 200 && response.status != 500) __builtin_trap();
  return 0;
}
