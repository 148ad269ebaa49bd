#include <windows.h>

#include "platform/named_thread.hpp"
#include "platform/windows/wide.hpp"

namespace veltor::platform {

namespace {

struct Job {
  std::wstring name;
  std::function<void()> run;
};

DWORD WINAPI run_job(void* data) {
  auto* job = static_cast<Job*>(data);
  // SetThreadDescription is not in every system's kernel32: looked up, used where it is.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  if (auto set = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
          ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")))) {
    set(::GetCurrentThread(), job->name.c_str());
  }
  job->run();
  return 0;
}

}  // namespace

Result<void> run_on_named_thread(const std::string& name, std::size_t stack_size,
                                 std::function<void()> job) {
  Job state{windows_detail::widen(name), std::move(job)};
  // The size reserved for the stack, not only committed at start.
  HANDLE thread = ::CreateThread(nullptr, stack_size, run_job, &state,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) return fail(windows_detail::error_text(::GetLastError()));
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  return {};
}

}  // namespace veltor::platform
