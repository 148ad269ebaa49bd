// Command lines read back through the C run-time's own parser: the stand-in's wmain.
#include "platform/spawn.hpp"
#include "platform/windows/command_line.hpp"
#include "windows_fixture.hpp"

namespace veltor::testing {
namespace {

// Starts the winws.exe recording program once per argument list and checks that the arguments its
// own run-time parser rebuilds equal the ones given. It then checks quote_argument's text
// directly: an argument gets quotes only when it is empty or holds a space or a quote, and
// backslashes are doubled only where they precede a quote.
class CommandLine : public WindowsLaunchTest {};

TEST_F(CommandLine, EveryArgumentArrivesAsItWasGiven) {
  const std::vector<std::vector<std::string>> cases{
      {"plain", "two words", "tab\there"},
      {"", "between", ""},
      {"say \"hi\"", "\"", "\"\""},
      {"a\\b", "ends\\", "ends\\\\", "C:\\Program Files\\"},
      {"\\\"", "\\\\\"x", "x\\\"y", "\\"},
      {"Мои программы", "кириллица \"в кавычках\""},
      {"%PATH%", "a&b|c", "^<>"},
  };
  const fs::path program = resource("resources/main/winws.exe");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto child = platform::spawn_hidden(program, cases[i], platform::StdinMode::Inherit, "x");
    ASSERT_TRUE(child.ok());
    // Each spawn is awaited before the next, so the record holds one block per case so far and
    // recorded[i] is this case's block.
    auto recorded = wait_for_starts(i + 1);
    ASSERT_EQ(recorded.size(), i + 1);
    EXPECT_EQ(recorded[i].args, cases[i]) << "case " << i;
  }
}

TEST(CommandLineText, QuotesOnlyWhereTheParserNeedsIt) {
  using platform::windows_detail::quote_argument;
  EXPECT_EQ(quote_argument(L"--new"), L"--new");
  EXPECT_EQ(quote_argument(L"a\\b"), L"a\\b");
  EXPECT_EQ(quote_argument(L""), L"\"\"");
  // Trace: "a b\" is quoted for its space, and its trailing backslash is doubled so the closing
  // quote is not read as escaped.
  EXPECT_EQ(quote_argument(L"a b\\"), L"\"a b\\\\\"");
  EXPECT_EQ(quote_argument(L"a\\\"b"), L"\"a\\\\\\\"b\"");
}

}  // namespace
}  // namespace veltor::testing
