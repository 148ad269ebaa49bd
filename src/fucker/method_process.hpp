#pragma once
#include <string_view>

namespace veltor {

// The image names of the two methods' programs, compared whole and case-sensitively.
inline constexpr std::string_view main_method_image = "winws.exe";
inline constexpr std::string_view proxy_method_image = "sing-box.exe";

inline bool is_method_process(std::string_view image_name) {
  return image_name == main_method_image || image_name == proxy_method_image;
}

}  // namespace veltor
