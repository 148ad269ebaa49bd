// The executable's path in the extended-length form, the argument text cut, the data folder.
#include <shlobj.h>

#include "fucker/resources.hpp"
#include "platform/argument_path.hpp"
#include "platform/data_dir.hpp"
#include "platform/executable.hpp"
#include "windows_fixture.hpp"

namespace veltor::testing {
namespace {

// Checks the path helpers. executable_path gives the running test program in the extended-length
// form, and argument_path_text drops the first four characters of a path and converts the rest to
// UTF-8. resolve_resource and resolve_resource_arg give the two forms of a file in the install
// folder, and data_dir puts a validated identifier under the roaming application-data folder.
TEST(ExecutablePath, IsTheRunningProgramInTheExtendedLengthForm) {
  auto path = platform::executable_path();
  ASSERT_TRUE(path.ok()) << path.error().message;
  const std::wstring text = path->native();
  // rfind starting at position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind(L"\\\\?\\", 0), 0u) << narrow(text);
  EXPECT_EQ(path->filename(), L"test_windows.exe");
  wchar_t plain[MAX_PATH];
  ::GetModuleFileNameW(nullptr, plain, MAX_PATH);
  // GetModuleFileNameW gives the plain form, and equivalent compares the files rather than the
  // text, so the prefix does not matter.
  EXPECT_TRUE(fs::equivalent(fs::path(plain), *path));
  auto dir = platform::executable_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, path->parent_path());
}

TEST(ArgumentPathText, CutsExactlyTheFirstFourCharacters) {
  struct Case {
    std::wstring resolved;
    std::string text;
  };
  const Case cases[] = {
      {L"\\\\?\\C:\\Program Files\\Veltor\\resources\\main\\list-discord.txt",
       "C:\\Program Files\\Veltor\\resources\\main\\list-discord.txt"},
      {L"\\\\?\\Z:\\Мои программы\\a b\\x.bin", "Z:\\Мои программы\\a b\\x.bin"},
      // No test that the four are the prefix: they go whatever they are.
      {L"C:\\abc\\d", "bc\\d"},
      // An unpaired surrogate becomes U+FFFD.
      {std::wstring(L"\\\\?\\C:\\a") + wchar_t(0xD800) + L"b", "C:\\a\xEF\xBF\xBD" "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::argument_path_text(fs::path(c.resolved)), c.text) << c.text;
  }
}

class ResolvedResources : public WindowsLaunchTest {};

TEST_F(ResolvedResources, KeepTheFolderWholeAndLoseOnlyThePrefix) {
  auto resolved = resolve_resource(app(), "resources/main/winws.exe", "no exe found");
  ASSERT_TRUE(resolved.ok());
  // resolve_resource keeps the extended-length prefix, while resolve_resource_arg gives the plain
  // text that the launchers put into arguments.
  EXPECT_EQ(resolved->native(), extended(install_dir_).native() + L"\\resources\\main\\winws.exe");
  auto text = resolve_resource_arg(app(), "resources/main/list-discord.txt", "no exe found");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, narrow(fs::absolute(install_dir_).native()) + "\\resources\\main\\list-discord.txt");
  EXPECT_NE(text->find("Мои программы\\Veltor Discord"), std::string::npos);
}

TEST(DataDir, IsTheIdentifierInTheRoamingApplicationDataFolder) {
  PWSTR roaming = nullptr;
  ASSERT_EQ(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming), S_OK);
  // The expected folder is built from the shell's known-folder path, which the caller must free
  // with CoTaskMemFree.
  const fs::path expected = fs::path(roaming) / L"com.veltor.discord";
  ::CoTaskMemFree(roaming);
  auto dir = platform::data_dir("com.veltor.discord");
  ASSERT_TRUE(dir.ok()) << dir.error().message;
  EXPECT_EQ(*dir, expected);
  // Each of these must be rejected: empty, a parent reference, a separator of either kind, a drive
  // colon, and a reserved device name with a trailing dot.
  for (const char* bad : {"", "..", "a\\b", "a/b", "a:b", "con."}) {
    EXPECT_FALSE(platform::data_dir(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace veltor::testing
