/*
 * Reads the program note embedded in the package bytes. The package is accepted only when the note
 * names the given identifier, its version equals the offered one including build metadata, and
 * that version is above the running one. Each failure names the mismatching values.
 */
#include "plugins/updater/update_package.hpp"

#include <string>

#include "plugins/updater/elf_program_note.hpp"

namespace veltor {

Result<void> check_update_package(std::span<const std::uint8_t> package,
                                  std::string_view identifier, const framework::SemVer& offered,
                                  const framework::SemVer& running) {
  auto note = read_program_note(package);
  if (!note) return note.error();
  if (note->identifier != identifier) {
    return fail("the package is a build of " + note->identifier + ", not of " +
                std::string(identifier));
  }
  auto version = framework::SemVer::parse(note->version);
  if (!version) return fail("the package's program note holds no semantic version");
  // Build metadata included: the offered version and no other.
  if (compare(*version, offered) != 0 || version->build != offered.build) {
    return fail("the package is version " + version->to_string() + ", not the offered " +
                offered.to_string());
  }
  // The manifest check already compared the offered version, but this one rests on the package's
  // own signed bytes.
  if (compare(*version, running) <= 0) {
    return fail("the package's version " + version->to_string() +
                " is not newer than the running " + running.to_string());
  }
  return {};
}

}  // namespace veltor
