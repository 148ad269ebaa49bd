#include <windows.h>
#include <shellapi.h>

#include "platform/process_info.hpp"
#include "platform/windows/wide.hpp"

namespace veltor::platform {

std::string working_directory() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring cwd(size, L'\0');
  const DWORD n = ::GetCurrentDirectoryW(size, cwd.data());
  if (n == 0 || n >= size) return {};
  cwd.resize(n);
  return windows_detail::narrow(cwd);
}

// The system's own splitting of the command line, the one the C run-time's startup applies.
std::vector<std::string> process_arguments() {
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!argv) return args;
  for (int i = 0; i < count; ++i) args.push_back(windows_detail::narrow(argv[i]));
  ::LocalFree(argv);
  return args;
}

}  // namespace veltor::platform
