#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_read.hpp"
#include "platform/system_handle.hpp"

namespace veltor::platform {

// Plain reads: the stream library throws on a read error (a folder in the file's place).
// Opening without blocking keeps a pipe there from hanging us.
FileContents read_whole_file(const std::filesystem::path& file) {
  auto unreadable = [&file](int error) {
    return FileContents{FileContents::State::Unreadable, {},
                        "cannot read " + file.string() + ": " + std::strerror(error)};
  };
  SystemHandle handle(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!handle.valid()) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return unreadable(errno);
  }
  const int fd = static_cast<int>(handle.get());
  struct stat info {};
  if (::fstat(fd, &info) != 0) return unreadable(errno);
  if (!S_ISREG(info.st_mode)) return {};
  FileContents contents{FileContents::State::Read, {}, {}};
  char buffer[64 * 1024];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return contents;
    if (n < 0) {
      if (errno == EINTR) continue;
      return unreadable(errno);
    }
    contents.text.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace veltor::platform
