/*
 * Reads the executable's permission bits and passes the package bytes to the platform's atomic
 * file replacement with those bits, so the new program keeps the old mode. check_installable runs
 * the same first steps without writing anything, and remove_abandoned_installs forwards to the
 * platform's sweep of leftover temporaries. Platform errors get the prefix "cannot install the
 * update: ".
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/atomic_file.hpp"
#include "plugins/updater/install_update.hpp"

namespace veltor {

namespace {

Result<mode_t> executable_mode(const std::filesystem::path& executable) {
  struct stat info {};
  if (::stat(executable.c_str(), &info) != 0) {
    return fail("cannot install the update: cannot read " + executable.string() + ": " +
                std::strerror(errno));
  }
  // Only the permission, setuid, setgid and sticky bits are kept and the file-type bits are masked
  // off, so 0100755 becomes 0755.
  return info.st_mode & 07777;
}

}  // namespace

Result<void> install_update(const std::filesystem::path& executable,
                            std::span<const std::uint8_t> package) {
  auto mode = executable_mode(executable);
  if (!mode) return mode.error();
  // A view over the caller's bytes, reinterpreted as chars, so the package is not copied before it
  // is written.
  const std::string_view bytes(reinterpret_cast<const char*>(package.data()), package.size());
  if (auto replaced = platform::replace_file_atomically(executable, bytes, *mode); !replaced) {
    return fail("cannot install the update: " + replaced.error().message);
  }
  return {};
}

Result<void> check_installable(const std::filesystem::path& executable) {
  if (auto mode = executable_mode(executable); !mode) return mode.error();
  if (auto writable = platform::check_replaceable(executable); !writable) {
    return fail("cannot install the update: " + writable.error().message);
  }
  return {};
}

void remove_abandoned_installs(const std::filesystem::path& executable) {
  platform::remove_abandoned_temporaries(executable);
}

}  // namespace veltor
