#pragma once
// The text a second copy sends to the first: its working directory, then "|" and each
// argument (program path first), then one NUL. Nothing is escaped, so an argument holding
// "|" arrives as several.
#include <string>
#include <string_view>
#include <vector>

namespace veltor {

struct SecondInstanceMessage {
  std::string cwd;
  std::vector<std::string> args;
};

// A working directory that is not valid UTF-8 is sent as the empty text.
std::string encode_second_instance_message(std::string_view cwd,
                                           const std::vector<std::string>& args);

// Reads up to the first NUL (or the end), decodes UTF-8 with each invalid sequence replaced
// by U+FFFD, and splits at every "|": the first field is the working directory.
SecondInstanceMessage decode_second_instance_message(std::string_view bytes);

}  // namespace veltor
