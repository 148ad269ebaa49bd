#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace veltor::network {

// One diagnostic line on standard output, written in one piece so that lines of two probes
// running at once interleave only whole.
inline void debug_line(std::string_view text) {
  std::string line = "DEBUG: ";
  line.append(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace veltor::network
