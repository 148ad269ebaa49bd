// The run entry and the startup-approved flag, read back with the system's own `reg`.
#include "platform/autostart_entry.hpp"
#include "platform/spawn.hpp"
#include "windows_fixture.hpp"

namespace veltor::testing {
namespace {

constexpr char kRunKey[] = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kApprovedKey[] =
    "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// The key as the system's own registry tool writes it out (`reg export`, a UTF-16 text file).
std::string reg_export(const TempFolder& temp, const std::string& key) {
  // An earlier export is removed first, so a failed export cannot return stale contents.
  const fs::path out = temp.path() / L"export.reg";
  std::error_code ignored;
  fs::remove(out, ignored);
  // /y lets reg overwrite without asking.
  auto child = platform::spawn_hidden("reg", {"export", key, narrow(out.native()), "/y"},
                                      platform::StdinMode::Inherit, "x");
  EXPECT_TRUE(child.ok());
  if (!child.ok()) return {};
  ::WaitForSingleObject(reinterpret_cast<HANDLE>(child->pinned.get()), 30'000);
  std::string bytes = read_text(out);
  // reg writes UTF-16LE with the byte-order mark FF FE, which is dropped before the bytes are read
  // as 2-byte wchar_t and narrowed.
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) bytes.erase(0, 2);
  return narrow(std::wstring_view(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2));
}

class AutostartEntry : public ::testing::Test {
 protected:
  // disable removes only the run entry, so the approved flag is deleted here by hand.
  void TearDown() override {
    (void)platform::disable_autostart_entry(name_);
    HKEY key;
    // substr(5) strips the 5 characters "HKCU\" because HKEY_CURRENT_USER is passed separately.
    // Opening fails harmlessly when the key is absent.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, widen(std::string(kApprovedKey).substr(5)).c_str(), 0,
                        KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      ::RegDeleteValueW(key, widen(name_).c_str());
      ::RegCloseKey(key);
    }
  }
  const std::string name_ = "veltor-discord windows test";
  TempFolder temp_;
};

TEST_F(AutostartEntry, EnableWritesTheQuotedPathAndTheApprovedFlagDisableLeavesTheFlag) {
  const fs::path executable = L"C:\\Program Files\\Мои программы\\veltor-discord.exe";
  // Querying succeeds before any entry exists and reports it disabled.
  ASSERT_TRUE(platform::autostart_entry_enabled(name_, executable).ok());
  EXPECT_FALSE(*platform::autostart_entry_enabled(name_, executable));

  ASSERT_TRUE(platform::enable_autostart_entry(name_, executable).ok());
  EXPECT_TRUE(*platform::autostart_entry_enabled(name_, executable));
  // The export escapes quotes and backslashes, so the stored value, the path in quotes, appears
  // with each of them doubled.
  const std::string run_line =
      "\"" + name_ + "\"=\"\\\"C:\\\\Program Files\\\\Мои программы\\\\veltor-discord.exe\\\"\"";
  const std::string approved_line = "\"" + name_ + "\"=hex:02,00,00,00,00,00,00,00,00,00,00,00";
  EXPECT_NE(reg_export(temp_, kRunKey).find(run_line), std::string::npos) << reg_export(temp_, kRunKey);
  EXPECT_NE(reg_export(temp_, kApprovedKey).find(approved_line), std::string::npos)
      << reg_export(temp_, kApprovedKey);

  ASSERT_TRUE(platform::disable_autostart_entry(name_).ok());
  EXPECT_FALSE(*platform::autostart_entry_enabled(name_, executable));
  EXPECT_EQ(reg_export(temp_, kRunKey).find("\"" + name_ + "\"="), std::string::npos);
  // The approved flag outlives disable. It is left for TearDown to clear.
  EXPECT_NE(reg_export(temp_, kApprovedKey).find(approved_line), std::string::npos);
  // The entry is gone: disabling again is an error.
  EXPECT_FALSE(platform::disable_autostart_entry(name_).ok());
}

TEST_F(AutostartEntry, TheRunValueHoldsExactlyTheQuotedPath) {
  const fs::path executable = L"C:\\Мои программы\\a b\\veltor-discord.exe";
  ASSERT_TRUE(platform::enable_autostart_entry(name_, executable).ok());
  wchar_t data[1024];
  // RegGetValueW takes and returns the size in bytes, here 2048 for 1024 wide characters.
  DWORD size = sizeof data;
  DWORD type = 0;
  ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, widen(std::string(kRunKey).substr(5)).c_str(),
                           widen(name_).c_str(), RRF_RT_ANY, &type, data, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The value is exactly the quoted path, with nothing after it.
  EXPECT_EQ(std::wstring(data), L"\"" + executable.native() + L"\"");
}

}  // namespace
}  // namespace veltor::testing
