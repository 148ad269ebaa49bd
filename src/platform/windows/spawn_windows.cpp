#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/spawn.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/wide.hpp"

namespace veltor::platform {

namespace {

using windows_detail::widen;

SystemHandle own(HANDLE handle) {
  return SystemHandle(handle == nullptr || handle == INVALID_HANDLE_VALUE
                          ? SystemHandle::kInvalid
                          : reinterpret_cast<SystemHandle::Raw>(handle));
}

HANDLE raw(const SystemHandle& handle) { return reinterpret_cast<HANDLE>(handle.get()); }

// The null device, inheritable, for the child's standard output and error.
SystemHandle open_null_device() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return own(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inheritable, OPEN_EXISTING, 0, nullptr));
}

// The attribute list that limits inheritance to `handles`, whatever else is inheritable in
// this process.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_ = std::make_unique<unsigned char[]>(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    ok_ = ::InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
          ::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                      handles_.size() * sizeof(HANDLE), nullptr, nullptr);
  }
  ~InheritedHandles() {
    if (list_) ::DeleteProcThreadAttributeList(list_);
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  bool ok() const { return ok_; }
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::unique_ptr<unsigned char[]> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ok_ = false;
};

bool is_bare_name(const std::wstring& program) {
  return program.find_first_of(L"\\/:") == std::wstring::npos;
}

}  // namespace

Result<Child> spawn_hidden(const std::filesystem::path& program,
                           const std::vector<std::string>& args, StdinMode stdin_mode,
                           std::string_view failure_message) {
  auto failed = [&] { return fail(std::string(failure_message)); };

  SystemHandle null_device = open_null_device();
  if (!null_device.valid()) return failed();

  // Standard input: a new pipe whose reading end alone the child inherits, or an inheritable
  // duplicate of our own (often none: a windowed program has no console), made for this start
  // so that our own handle's flags are never changed under a concurrent start.
  SystemHandle child_stdin;
  SystemHandle write_end;
  if (stdin_mode == StdinMode::Pipe) {
    HANDLE r = nullptr, w = nullptr;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!::CreatePipe(&r, &w, &inheritable, 0)) return failed();
    child_stdin = own(r);
    write_end = own(w);
    ::SetHandleInformation(w, HANDLE_FLAG_INHERIT, 0);
  } else {
    HANDLE ours = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE copy = nullptr;
    if (ours != nullptr && ours != INVALID_HANDLE_VALUE &&
        ::DuplicateHandle(::GetCurrentProcess(), ours, ::GetCurrentProcess(), &copy, 0, TRUE,
                          DUPLICATE_SAME_ACCESS)) {
      child_stdin = own(copy);
    }
  }

  std::vector<HANDLE> inherited{raw(null_device)};
  if (child_stdin.valid()) inherited.push_back(raw(child_stdin));

  InheritedHandles handle_list(inherited);
  if (!handle_list.ok()) return failed();

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = child_stdin.valid() ? raw(child_stdin) : nullptr;
  startup.StartupInfo.hStdOutput = raw(null_device);
  startup.StartupInfo.hStdError = raw(null_device);
  startup.lpAttributeList = handle_list.list();

  const std::wstring program_text = program.native();
  std::vector<std::wstring> wide_args;
  wide_args.reserve(args.size());
  for (const auto& arg : args) wide_args.push_back(widen(arg));
  std::wstring command_line = windows_detail::build_command_line(program_text, wide_args);

  // A bare name ("cmd") is left to the system's program search; a path is started as it is.
  PROCESS_INFORMATION started{};
  const BOOL created = ::CreateProcessW(
      is_bare_name(program_text) ? nullptr : program_text.c_str(), command_line.data(), nullptr,
      nullptr, TRUE, CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
      &startup.StartupInfo, &started);
  if (!created) return failed();
  ::CloseHandle(started.hThread);
  // The process handle pins the child for a caller that stops what it started; releasing it
  // neither waits for nor ends the process.
  return Child{static_cast<ProcessId>(started.dwProcessId), std::move(write_end),
               own(started.hProcess)};
}

}  // namespace veltor::platform
