/*
 * Reads this process's working directory and its argument list from /proc/self/cmdline.
 */
#include <fstream>
#include <iterator>
#include <system_error>
#include <filesystem>

#include "platform/process_info.hpp"

namespace veltor::platform {

namespace fs = std::filesystem;

std::string working_directory() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  return ec ? std::string() : cwd.native();
}

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  // cmdline holds NUL-terminated arguments, so "a\0\0b\0" gives "a", "" and "b"; the last NUL
  // moves start past the end, which ends the loop without adding an empty entry.
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace veltor::platform
