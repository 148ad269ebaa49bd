/*
 * Replaces a file's contents atomically on Windows. The text goes to a newly created temporary
 * file beside it, is flushed, and the temporary is then moved over the file. On any failure after
 * the temporary exists, it is deleted. The same creation step also serves as a probe that the
 * folder takes new files. A sweep deletes temporaries left by earlier runs, matched by their name
 * form.
 */
#include <windows.h>

#include <string>

#include "platform/atomic_file.hpp"
#include "platform/random_source.hpp"
#include "platform/temporary_name.hpp"
#include "platform/windows/wide.hpp"

namespace veltor::platform {

namespace {

using windows_detail::error_text;
using windows_detail::path_text;
using windows_detail::widen;

constexpr int kNameAttempts = 16;

std::string random_tail() {
  static constexpr char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[kTemporaryTailLength];
  // An empty tail signals that the random source failed, and create_temporary treats it so.
  if (!fill_random(bytes, sizeof bytes)) return {};
  std::string tail;
  // Each random byte picks one of the 62 letters and digits by its remainder, since sizeof letters
  // - 1 leaves out the terminating NUL; for example, byte 200 gives 200 % 62 = 14, which is the
  // letter o.
  for (unsigned char b : bytes) tail += letters[b % (sizeof letters - 1)];
  return tail;
}

Result<void> write_all(HANDLE file, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    // Chunks of at most 1 MiB keep each count within a DWORD. A write that takes fewer bytes loops
    // on the rest, and a zero-byte write ends the loop instead of spinning.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
    if (!::WriteFile(file, text.data(), chunk, &written, nullptr)) {
      return fail(error_text(::GetLastError()));
    }
    if (written == 0) return fail("nothing was written");
    text.remove_prefix(written);
  }
  return {};
}

// Creates a temporary file of a new name beside `file`: never one that is there already.
Result<HANDLE> create_temporary(const std::filesystem::path& file, std::filesystem::path& temp) {
  const std::string prefix = temporary_prefix(file);
  DWORD error = ERROR_FILE_EXISTS;
  // Only a name that already exists is retried; any other error ends the loop at once, and 16
  // taken names in a row end it too.
  for (int attempt = 0; attempt < kNameAttempts && error == ERROR_FILE_EXISTS; ++attempt) {
    const std::string tail = random_tail();
    if (tail.empty()) return fail("cannot read the system's random source");
    temp = file.parent_path() / widen(prefix + tail);
    // CREATE_NEW fails rather than open a name that is already there, and sharing 0 keeps other
    // openers out while the file is written.
    HANDLE handle = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    error = ::GetLastError();
  }
  const std::string name = path_text(temp);
  // The path is cleared so the caller has no temporary to delete.
  temp.clear();
  return fail("cannot create " + name + ": " + error_text(error));
}

Result<void> write_temporary(HANDLE handle, const std::filesystem::path& temp, std::string_view text) {
  if (auto written = write_all(handle, text); !written) {
    return fail("cannot write " + path_text(temp) + ": " + written.error().message);
  }
  if (!::FlushFileBuffers(handle)) {
    return fail("cannot flush " + path_text(temp) + ": " + error_text(::GetLastError()));
  }
  return {};
}

}  // namespace

// Windows keeps no Unix mode: the file takes its folder's access rules.
Result<void> replace_file_atomically(const std::filesystem::path& file, std::string_view text,
                                     unsigned) {
  std::filesystem::path temp;
  auto handle = create_temporary(file, temp);
  if (!handle) return handle.error();
  // The handle is closed whatever the write's outcome, before the temporary is deleted or moved,
  // because it was opened with no sharing.
  auto written = write_temporary(*handle, temp, text);
  ::CloseHandle(*handle);
  if (!written) {
    ::DeleteFileW(temp.c_str());
    return written;
  }
  // Write-through: the rename is on the disk when it returns.
  if (!::MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temp.c_str());
    return fail("cannot replace " + path_text(file) + ": " + error_text(error));
  }
  return {};
}

Result<void> check_replaceable(const std::filesystem::path& file) {
  std::filesystem::path temp;
  auto handle = create_temporary(file, temp);
  if (!handle) return handle.error();
  ::CloseHandle(*handle);
  ::DeleteFileW(temp.c_str());
  return {};
}

void remove_abandoned_temporaries(const std::filesystem::path& file) {
  const std::string prefix = temporary_prefix(file);
  const std::filesystem::path pattern = file.parent_path() / widen(prefix + "*");
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // Only a regular file of that name is ours: no folder, no link or other reparse point.
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const std::string name = windows_detail::narrow(found.cFileName);
    if (!is_temporary_name(name, prefix)) continue;
    ::DeleteFileW((file.parent_path() / found.cFileName).c_str());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

}  // namespace veltor::platform
