#pragma once
// The program note: the identifier and version of a build, carried inside its ELF executable
// as one note of our own owner name, so that an update package can be checked for both without
// running it. Its layout, as any ELF note (every field little endian on x86-64):
//
//   namesz  u32  7
//   descsz  u32  size of the description, terminators included
//   type    u32  kProgramNoteType
//   name         "veltor\0", padded with zeros to 8 bytes
//   desc         identifier "\0" version "\0", padded with zeros to a multiple of 4
//
// An executable gets its note from one use of VELTOR_PROGRAM_NOTE at namespace scope; the
// linker gathers ".note.*" sections into a PT_NOTE segment.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veltor::framework {

inline constexpr std::string_view kProgramNoteOwner = "veltor";
inline constexpr std::uint32_t kProgramNoteType = 1;

constexpr std::size_t note_padded(std::size_t size) { return (size + 3) / 4 * 4; }

template <std::size_t DescSize>
struct ProgramNoteImage {
  std::uint32_t namesz = kProgramNoteOwner.size() + 1;
  std::uint32_t descsz = DescSize;
  std::uint32_t type = kProgramNoteType;
  char name[note_padded(kProgramNoteOwner.size() + 1)] = {};
  char desc[note_padded(DescSize)] = {};
};

template <std::size_t DescSize>
constexpr ProgramNoteImage<DescSize> make_program_note(std::string_view identifier,
                                                       std::string_view version) {
  static_assert(DescSize >= 4, "a note needs an identifier and a version");
  ProgramNoteImage<DescSize> note;
  for (std::size_t i = 0; i < kProgramNoteOwner.size(); ++i) note.name[i] = kProgramNoteOwner[i];
  std::size_t at = 0;
  for (char c : identifier) note.desc[at++] = c;
  note.desc[at++] = '\0';
  for (char c : version) note.desc[at++] = c;
  return note;
}

}  // namespace veltor::framework

// `identifier` and `version`: constant expressions of type std::string_view.
#define VELTOR_PROGRAM_NOTE(identifier, version)                                         \
  [[gnu::used, gnu::section(".note.veltor"), gnu::aligned(4)]] static constexpr auto     \
      veltor_program_note =                                                              \
          ::veltor::framework::make_program_note<(identifier).size() + (version).size() + 2>( \
              identifier, version)
