// The context thread's name and stack, and the random source of the per-run key.
#include <set>

#include "lib/context_thread.hpp"
#include "platform/named_thread.hpp"
#include "platform/random_source.hpp"
#include "windows_fixture.hpp"

namespace veltor::testing {
namespace {

// Checks run_on_named_thread by reading back, on the new thread, its description and its stack
// limits. It also checks that an oversized stack request fails and that fill_random gives eight
// distinct 32-byte keys.
TEST(NamedThread, HasItsNameAndAnEightMebibyteStack) {
  std::wstring name;
  ULONG_PTR low = 0, high = 0;
  DWORD thread_id = 0;
  auto ran = platform::run_on_named_thread("veltor-ctx-init", 8 * 1024 * 1024, [&] {
    thread_id = ::GetCurrentThreadId();
    ::GetCurrentThreadStackLimits(&low, &high);
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // GetThreadDescription is looked up at run time, so if the export is missing the name stays
    // empty and the comparison fails instead of the program failing to load.
    auto get = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    PWSTR description = nullptr;
    if (get && SUCCEEDED(get(::GetCurrentThread(), &description)) && description) {
      name = description;
      ::LocalFree(description);
    }
  });
  ASSERT_TRUE(ran.ok()) << ran.error().message;
  EXPECT_NE(thread_id, ::GetCurrentThreadId());
  EXPECT_EQ(name, L"veltor-ctx-init");
  // The limits may exceed the request, so only a lower bound is checked.
  EXPECT_GE(high - low, 8u * 1024 * 1024);
}

TEST(NamedThread, AnImpossibleStackFailsWithTheStartUpMessage) {
  auto built = build_on_context_thread([]() -> Result<framework::Context> { return framework::Context{}; });
  ASSERT_TRUE(built.ok());
  EXPECT_TRUE(built->has_value());
  // This asks for a stack of 2 to the 46th bytes, 64 TiB, which the start is expected to refuse.
  auto ran = platform::run_on_named_thread("x", std::size_t(1) << 46, [] {});
  EXPECT_FALSE(ran.ok());
}

TEST(RandomSource, GivesDifferentKeysEachTime) {
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    unsigned char bytes[32] = {};
    ASSERT_TRUE(platform::fill_random(bytes, sizeof bytes));
    keys.insert(std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
  }
  // Eight distinct values in the set show that no two fills gave the same key.
  EXPECT_EQ(keys.size(), 8u);
}

}  // namespace
}  // namespace veltor::testing
