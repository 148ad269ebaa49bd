#include "fucker/write_config_to_stdin.hpp"

#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <system_error>

namespace veltor {

void write_config_to_stdin(platform::UniqueFd stdin_pipe, std::string config) {
  std::size_t written = 0;
  while (written < config.size()) {
    ssize_t n = ::write(stdin_pipe.get(), config.data() + written, config.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing is a failure too; it would otherwise repeat for ever.
      std::string reason = n < 0 ? std::error_code(errno, std::system_category()).message()
                                  : "write returned zero bytes";
      std::cerr << "Failed to write to stdin: " << reason << std::endl;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // The pipe closes here in every case, so the program reads end of input after the last byte.
}

}  // namespace veltor
