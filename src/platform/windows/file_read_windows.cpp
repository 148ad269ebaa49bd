/*
 * Reads a whole file into memory and returns one of three outcomes: the text, an unreadable state
 * with a message, or a default FileContents. The default is returned for a missing file or folder
 * on the path, and also for a folder, device or pipe in the file's place.
 */
#include <windows.h>

#include "platform/file_read.hpp"
#include "platform/system_handle.hpp"
#include "platform/windows/wide.hpp"

namespace veltor::platform {

FileContents read_whole_file(const std::filesystem::path& file) {
  auto unreadable = [&file](DWORD error) {
    return FileContents{FileContents::State::Unreadable, {},
                        "cannot read " + windows_detail::path_text(file) + ": " +
                            windows_detail::error_text(error)};
  };
  // Opened for reading only, letting others read, write, rename or delete it meanwhile.
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return unreadable(error);
  }
  // The handle is owned from here on, so each early return below closes it.
  SystemHandle owned(reinterpret_cast<SystemHandle::Raw>(handle));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return unreadable(::GetLastError());
  // A folder (or a device or pipe) in the file's place counts as no file.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ::GetFileType(handle) != FILE_TYPE_DISK) {
    return {};
  }
  FileContents contents{FileContents::State::Read, {}, {}};
  char buffer[64 * 1024];
  while (true) {
    DWORD n = 0;
    if (!::ReadFile(handle, buffer, sizeof buffer, &n, nullptr)) return unreadable(::GetLastError());
    // A read of zero bytes marks the end. Text is gathered in 64 KiB chunks, so a 100 KiB file
    // takes two reads with data and a third that returns 0.
    if (n == 0) return contents;
    contents.text.append(buffer, n);
  }
}

}  // namespace veltor::platform
