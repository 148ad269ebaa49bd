#include "fucker/write_config_to_stdin.hpp"

#include <iostream>

#include "platform/pipe_write.hpp"

namespace veltor {

void write_config_to_stdin(platform::SystemHandle stdin_pipe, std::string config) {
  if (auto written = platform::write_to_pipe(stdin_pipe, config); !written) {
    std::cerr << "Failed to write to stdin: " << written.error().message << std::endl;
  }
  // The pipe closes here in every case, so the program reads end of input after the last byte.
}

}  // namespace veltor
