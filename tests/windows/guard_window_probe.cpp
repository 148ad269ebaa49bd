// Reaches a running guard the way any other program could: FindWindowW by class and title,
// then one WM_COPYDATA by SendMessageW. Prints the answer.
//   guard_window_probe <class> <title> <dwData> <text>
// The text is sent as its bytes and one NUL. Exit 0: answered; 2: no such window.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 64;
  HWND window = ::FindWindowW(argv[1], argv[2]);
  if (!window) {
    std::puts("no window");
    return 2;
  }
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, argv[4], -1, nullptr, 0, nullptr, nullptr);
  char* text = static_cast<char*>(std::calloc(n > 0 ? n : 1, 1));
  ::WideCharToMultiByte(CP_UTF8, 0, argv[4], -1, text, n, nullptr, nullptr);
  COPYDATASTRUCT data{};
  data.dwData = static_cast<ULONG_PTR>(std::wcstoul(argv[3], nullptr, 10));
  data.cbData = static_cast<DWORD>(std::strlen(text) + 1);
  data.lpData = text;
  const LRESULT answer = ::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  std::printf("answer %lld\n", static_cast<long long>(answer));
  std::free(text);
  return 0;
}
