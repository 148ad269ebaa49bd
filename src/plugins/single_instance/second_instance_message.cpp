/*
 * Builds and reads the message a second copy sends to the first. The working directory is checked
 * for valid UTF-8 before sending, while the arguments are sent as they are and only repaired on
 * decoding.
 */
#include "plugins/single_instance/second_instance_message.hpp"

#include "text/utf8.hpp"

namespace veltor {

namespace {
// Valid exactly when repairing the text changes nothing.
bool is_valid_utf8(std::string_view text) { return text::repair_utf8(text) == text; }
}  // namespace

std::string encode_second_instance_message(std::string_view cwd,
                                           const std::vector<std::string>& args) {
  std::string text(is_valid_utf8(cwd) ? cwd : std::string_view());
  for (const auto& arg : args) {
    text += '|';
    text += arg;
  }
  text += '\0';
  return text;
}

SecondInstanceMessage decode_second_instance_message(std::string_view bytes) {
  const auto nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  const std::string text = text::repair_utf8(bytes);

  SecondInstanceMessage message;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    // For example, "/home|a|b" gives cwd "/home" and args {"a", "b"}; "/home" alone gives no args,
    // and a trailing "|" adds one empty argument.
    const auto bar = text.find('|', start);
    std::string field =
        text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (first) {
      message.cwd = std::move(field);
      first = false;
    } else {
      message.args.push_back(std::move(field));
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return message;
}

}  // namespace veltor
