/*
 * Checks the second-instance message format in both directions. Encoding joins the working
 * directory and each argument with '|' and ends the text with one NUL. Decoding splits the text
 * before the first NUL on every bar, and puts replacement characters in place of invalid UTF-8
 * instead of failing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/single_instance/second_instance_message.hpp"

namespace veltor {
namespace {

using namespace std::string_literals;
// These are the UTF-8 bytes of U+FFFD, which the decoder writes in place of each invalid run.
const std::string kFffd = "\xEF\xBF\xBD";

struct EncodeCase {
  std::string cwd;
  std::vector<std::string> args;
  std::string bytes;
};

TEST(Message, Encodes) {
  // The s suffix keeps the trailing NUL inside each expected string, because a plain literal would
  // end at it. An empty argument still costs a bar ("/|/p|"), and no arguments leave only the
  // directory and NUL.
  const std::vector<EncodeCase> cases{
      {"/home/u", {"/usr/bin/veltor-discord"}, "/home/u|/usr/bin/veltor-discord\0"s},
      {"/home/u", {"/p", "--x", "два"}, "/home/u|/p|--x|два\0"s},
      {"", {"/p"}, "|/p\0"s},
      {"/", {"/p", ""}, "/|/p|\0"s},
      {"/", {}, "/\0"s},
      {"/home/\xFF", {"/p"}, "|/p\0"s},  // a directory that is not UTF-8 goes empty
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_second_instance_message(c.cwd, c.args), c.bytes) << c.cwd;
  }
}

struct DecodeCase {
  const char* what;
  std::string bytes;
  std::string cwd;
  std::vector<std::string> args;
};

// The cases fix the replacement rule. A valid lead byte followed by a cut-short run gives one
// replacement ("\xE2\x82" → one). A byte that no valid sequence can take at its place gives one
// replacement each: C0 AF gives two, ED A0 80 gives three, and F4 90 80 80 gives four.
TEST(Message, Decodes) {
  const std::vector<DecodeCase> cases{
      {"plain", "/home/u|/p|--x\0"s, "/home/u", {"/p", "--x"}},
      {"argument holding | arrives as several", "/w|/p|a|b||c\0"s, "/w", {"/p", "a", "b", "", "c"}},
      {"empty working directory", "|/p\0"s, "", {"/p"}},
      {"stops at the first NUL", "/w|/p\0|ignored\0"s, "/w", {"/p"}},
      {"no NUL: everything", "/w|/p"s, "/w", {"/p"}},
      {"empty text", ""s, "", {}},
      {"Cyrillic kept", "/дом|/p|ключ\0"s, "/дом", {"/p", "ключ"}},
      {"lone continuation byte", "/w|a\x80z\0"s, "/w", {"a" + kFffd + "z"}},
      {"truncated sequence is one replacement", "/w|a\xE2\x82z\0"s, "/w", {"a" + kFffd + "z"}},
      {"truncated at the end", "/w|a\xF0\x9F\x98\0"s, "/w", {"a" + kFffd}},
      {"overlong form", "/w|\xC0\xAF\0"s, "/w", {kFffd + kFffd}},
      {"surrogate", "/w|\xED\xA0\x80\0"s, "/w", {kFffd + kFffd + kFffd}},
      {"beyond U+10FFFF", "/w|\xF4\x90\x80\x80\0"s, "/w", {kFffd + kFffd + kFffd + kFffd}},
      {"invalid byte in the directory", "/\xFF|/p\0"s, "/" + kFffd, {"/p"}},
      {"replacement never eats a |", "/w|\xE2|x\0"s, "/w", {kFffd, "x"}},
      {"four-byte character kept", "/w|\xF0\x9F\x98\x80\0"s, "/w", {"\xF0\x9F\x98\x80"}},
  };
  for (const auto& c : cases) {
    const auto got = decode_second_instance_message(c.bytes);
    EXPECT_EQ(got.cwd, c.cwd) << c.what;
    EXPECT_EQ(got.args, c.args) << c.what;
  }
}

// The round trip only holds for arguments without a bar, since decoding splits on every '|'.
TEST(Message, RoundTripKeepsArgumentsWithoutBars) {
  const std::vector<std::string> args{"/opt/veltor/veltor-discord", "--flag=1", "пробел и тире —"};
  const auto got = decode_second_instance_message(encode_second_instance_message("/tmp", args));
  EXPECT_EQ(got.cwd, "/tmp");
  EXPECT_EQ(got.args, args);
}

}  // namespace
}  // namespace veltor
