// Test stand-in for the outside programs on Windows (built as winws.exe and sing-box.exe,
// never installed). It records how it was started and then runs until it is killed.
//
// Record: the file named by VELTOR_STANDIN_RECORD gets one block per started process, in the
// format of the Linux stand-in's record (stand-ins/standin_record.hpp reads both):
//   pid=<process id>
//   console=<1 when the process has a console window, else 0>
//   stdout_type=<GetFileType of standard output: 2 for a character device such as NUL>
//   arg=<argument>     one line per argument after the program name, as the C run-time's
//                      parser of this process gave it, in UTF-8
//   end
// With STANDIN_READS_STDIN it then reads standard input to its end and writes every byte to
// "<record>.stdin" (through a temporary file and a rename, so the file appears complete).
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

void append(const std::wstring& path, const std::string& block) {
  HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr);
  ::CloseHandle(file);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* record = _wgetenv(L"VELTOR_STANDIN_RECORD");
  if (record) {
    std::string block = "pid=" + std::to_string(::GetCurrentProcessId()) + "\n";
    block += std::string("console=") + (::GetConsoleWindow() ? "1" : "0") + "\n";
    block += "stdout_type=" + std::to_string(::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE))) + "\n";
    for (int i = 1; i < argc; ++i) block += "arg=" + utf8(argv[i]) + "\n";
    block += "end\n";
    append(record, block);
  }
#ifdef STANDIN_READS_STDIN
  std::string input;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0) {
    input.append(buffer, n);
  }
  if (record) {
    const std::wstring target = std::wstring(record) + L".stdin";
    const std::wstring temporary = target + L".part";
    HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      const BOOL ok = ::WriteFile(file, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
      ::CloseHandle(file);
      if (ok) ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
  }
#endif
  ::Sleep(INFINITE);
  return 0;
}
