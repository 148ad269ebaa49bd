/*
 * Lists, names and ends processes on Windows. A snapshot lists each process's id and image name.
 * process_image_name and kill_process first open the process and read the last part of its image
 * path. kill_pinned terminates through a handle already held and waits for the end.
 */
#include <windows.h>
#include <tlhelp32.h>

#include "platform/process_table.hpp"
#include "platform/windows/wide.hpp"

namespace veltor::platform {

namespace {

// How long a kill waits for the end; TerminateProcess completes asynchronously.
constexpr DWORD kill_wait_ms = 10'000;

using windows_detail::narrow;

SystemHandle own(HANDLE handle) {
  // OpenProcess reports failure with NULL, which becomes the invalid handle here.
  return SystemHandle(handle == nullptr ? SystemHandle::kInvalid
                                        : reinterpret_cast<SystemHandle::Raw>(handle));
}

HANDLE raw(const SystemHandle& handle) { return reinterpret_cast<HANDLE>(handle.get()); }

// The file name of the process's image, from the full path the system reports.
std::string image_name_of(HANDLE process) {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    DWORD size = static_cast<DWORD>(path.size());
    if (::QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
      path.resize(size);
      break;
    }
    // The buffer grows by doubling from MAX_PATH: 260, 520, and so on up to 33280. If that size
    // also fails, the name is given up as empty.
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() > 32768) return {};
    path.resize(path.size() * 2);
  }
  const auto separator = path.find_last_of(L"\\/");
  return narrow(separator == std::wstring::npos ? path : path.substr(separator + 1));
}

// A zero timeout only tests whether the process has already ended.
bool has_ended(HANDLE process) { return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

}  // namespace

std::vector<ProcessEntry> process_snapshot() {
  std::vector<ProcessEntry> table;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return table;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == 0) continue;  // the idle process
    table.push_back({static_cast<ProcessId>(entry.th32ProcessID), narrow(entry.szExeFile)});
  }
  ::CloseHandle(snapshot);
  return table;
}

std::string process_image_name(ProcessId pid) {
  SystemHandle process = own(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                           static_cast<DWORD>(pid)));
  // An ended process that is still open gives no name, the same as one that was never found.
  if (!process.valid() || has_ended(raw(process))) return {};
  return image_name_of(raw(process));
}

KillResult kill_process(ProcessId pid, std::string_view image_name) {
  // The open handle pins the process: its id cannot go to a newcomer while we hold it, so the
  // name checked here is the name of what we terminate.
  SystemHandle process =
      own(::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                        static_cast<DWORD>(pid)));
  if (!process.valid()) {
    // Access denied means the process exists but may not be ended. Any other failure means it is
    // no longer there.
    return ::GetLastError() == ERROR_ACCESS_DENIED ? KillResult::Refused : KillResult::Gone;
  }
  // A different image name means the id now belongs to another program, which is left alone.
  if (has_ended(raw(process)) || image_name_of(raw(process)) != image_name) return KillResult::Gone;
  return kill_pinned(process);
}

KillResult kill_pinned(const SystemHandle& pinned) {
  HANDLE process = raw(pinned);
  if (has_ended(process)) return KillResult::Gone;
  if (!::TerminateProcess(process, 1)) {
    // A process that ended between the check and the call counts as gone, not refused.
    if (has_ended(process)) return KillResult::Gone;
    return ::GetLastError() == ERROR_ACCESS_DENIED ? KillResult::Refused : KillResult::Gone;
  }
  // The result is Ended only when the end is seen within ten seconds; otherwise it is
  // StillRunning.
  return ::WaitForSingleObject(process, kill_wait_ms) == WAIT_OBJECT_0 ? KillResult::Ended
                                                                       : KillResult::StillRunning;
}

}  // namespace veltor::platform
