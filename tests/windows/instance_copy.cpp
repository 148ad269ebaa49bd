// A copy of a program with the single-instance guard and nothing else:
//   instance_copy <identifier> [arguments...]
// A later copy forwards its start and exits 0. The first copy appends "first" to the file named
// by VELTOR_GUARD_RECORD, then one line "message <text>" per message it is handed, and runs
// until it is killed. Exit 3: the guard could not be claimed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/process_info.hpp"
#include "platform/windows/instance_window.hpp"
#include "platform/windows/wide.hpp"
#include "plugins/single_instance/second_instance_message.hpp"

namespace {

void append(const std::string& line) {
  const wchar_t* record = _wgetenv(L"VELTOR_GUARD_RECORD");
  if (!record) return;
  HANDLE file = ::CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  const std::string text = line + "\n";
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 64;
  namespace win = veltor::platform::windows_detail;
  const std::string message = veltor::encode_second_instance_message(
      veltor::platform::working_directory(), veltor::platform::process_arguments());
  auto claim = win::claim_instance_window(win::narrow(argv[1]), message,
                                          [](std::string bytes) { append("message " + bytes); });
  if (!claim) {
    std::fprintf(stderr, "%s\n", claim.error().message.c_str());
    return 3;
  }
  if (std::holds_alternative<win::Forwarded>(*claim)) return 0;
  append("first");
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
  return 0;
}
