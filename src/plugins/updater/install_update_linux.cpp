#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/atomic_file.hpp"
#include "plugins/updater/install_update.hpp"

namespace veltor {

Result<void> install_update(const std::filesystem::path& executable,
                            std::span<const std::uint8_t> package) {
  struct stat info {};
  if (::stat(executable.c_str(), &info) != 0) {
    return fail("cannot install the update: cannot read " + executable.string() + ": " +
                std::strerror(errno));
  }
  const std::string_view bytes(reinterpret_cast<const char*>(package.data()), package.size());
  if (auto replaced = platform::replace_file_atomically(executable, bytes, info.st_mode & 07777);
      !replaced) {
    return fail("cannot install the update: " + replaced.error().message);
  }
  return {};
}

}  // namespace veltor
