#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/atomic_file.hpp"
#include "platform/system_handle.hpp"
#include "platform/temporary_name.hpp"

namespace veltor::platform {

namespace {

// mkostemp puts six letters or digits in place of the X's.
constexpr std::string_view temporary_tail = "XXXXXX";
static_assert(temporary_tail.size() == kTemporaryTailLength);

std::string errno_text(int error) { return std::strerror(error); }

Result<void> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    if (n == 0) return fail("nothing was written");
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// `name`: the temporary's name pattern, which becomes its name; cleared on failure.
Result<SystemHandle> create_temporary(std::string& name) {
  const std::string pattern = name;
  SystemHandle fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.valid()) {
    std::string error = errno_text(errno);
    // After a failure the name may be someone else's file: nothing of ours to remove.
    name.clear();
    return fail("cannot create " + pattern + ": " + error);
  }
  return fd;
}

std::string temporary_pattern(const std::filesystem::path& file) {
  return (file.parent_path() / (temporary_prefix(file) + std::string(temporary_tail))).string();
}

Result<void> write_temporary(std::string& name, std::string_view text, mode_t mode) {
  auto created = create_temporary(name);
  if (!created) return created.error();
  SystemHandle& fd = *created;
  if (::fchmod(fd.get(), mode) != 0) return fail("cannot set the mode of " + name + ": " + errno_text(errno));
  if (auto written = write_all(fd.get(), text); !written) {
    return fail("cannot write " + name + ": " + written.error().message);
  }
  if (::fsync(fd.get()) != 0) return fail("cannot flush " + name + ": " + errno_text(errno));
  if (::close(fd.release()) != 0) return fail("cannot close " + name + ": " + errno_text(errno));
  return {};
}

Result<void> flush_folder(const std::filesystem::path& folder) {
  SystemHandle fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return fail("cannot open " + folder.string() + ": " + errno_text(errno));
  // Some file systems cannot flush a folder; the rename itself has happened.
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) {
    return fail("cannot flush " + folder.string() + ": " + errno_text(errno));
  }
  return {};
}

}  // namespace

Result<void> replace_file_atomically(const std::filesystem::path& file, std::string_view text,
                                     unsigned mode) {
  const auto folder = file.parent_path();
  std::string temp = temporary_pattern(file);
  if (auto written = write_temporary(temp, text, mode); !written) {
    if (!temp.empty()) ::unlink(temp.c_str());
    return written;
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return fail("cannot replace " + file.string() + ": " + errno_text(error));
  }
  return flush_folder(folder);
}

Result<void> check_replaceable(const std::filesystem::path& file) {
  std::string temp = temporary_pattern(file);
  auto created = create_temporary(temp);
  if (!created) return created.error();
  ::unlink(temp.c_str());
  return {};
}

void remove_abandoned_temporaries(const std::filesystem::path& file) {
  const auto folder = file.parent_path();
  SystemHandle folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd.valid()) return;
  // fdopendir takes the descriptor over; a duplicate keeps ours for the removals.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(::dup(folder_fd.get())), ::closedir);
  if (!dir) return;
  const std::string prefix = temporary_prefix(file);
  while (dirent* entry = ::readdir(dir.get())) {
    if (!is_temporary_name(entry->d_name, prefix)) continue;
    // Looked at without following a link: only a regular file of that name is ours.
    struct stat info {};
    if (::fstatat(folder_fd.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    ::unlinkat(folder_fd.get(), entry->d_name, 0);
  }
}

}  // namespace veltor::platform
