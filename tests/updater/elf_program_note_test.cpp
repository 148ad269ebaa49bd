// The program note read from ELF files: the ones the linker made (the program, small programs
// under other versions, a library), and images laid out here field by field to reach each
// refusal.
#include <elf.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "context/program_identity.hpp"
#include "plugins/updater/elf_program_note.hpp"
#include "update_fixtures.hpp"

namespace veltor::testing {
namespace {

// An ELF note's owner name, type and description. note_bytes adds the header and the padding.
struct Note {
  std::string owner;
  std::uint32_t type;
  std::string desc;
};

// A note as ELF lays it out, on `align` bytes.
std::string note_bytes(const Note& note, std::size_t align = 4) {
  // Rounds a size up to a multiple of align. For example, 7 bytes on 4 become 8.
  auto padded = [align](std::string s) {
    s.resize((s.size() + align - 1) / align * align, '\0');
    return s;
  };
  std::string out(12, '\0');
  // The header holds namesz (the owner plus its NUL), descsz and the type, as three host-order
  // 32-bit words.
  const std::uint32_t header[3] = {static_cast<std::uint32_t>(note.owner.size() + 1),
                                   static_cast<std::uint32_t>(note.desc.size()), note.type};
  std::memcpy(out.data(), header, sizeof header);
  // The header is 12 bytes: on 8 the name starts the padding at 12 + its size.
  std::string rest = note.owner + '\0';
  // On 8, the name is padded so that header plus name ends on 8. "veltor\0" is 7 bytes,
  // (12+7+7)/8*8−12 = 12, so the description starts at 24. On 4, the same name pads to 8 and the
  // description starts at 20.
  if (align == 8) rest.resize((12 + rest.size() + 7) / 8 * 8 - 12, '\0');
  else rest = padded(rest);
  // The description is padded to the same alignment.
  return out + rest + padded(note.desc);
}

std::string ours(const std::string& identifier, const std::string& version) {
  // Owner "veltor", type 1, description identifier NUL version NUL. For example, ("a.b","1.2.3")
  // gives a 10-byte description, padded to 12.
  return note_bytes({"veltor", 1, identifier + '\0' + version + '\0'});
}

// An x86-64 PIE image: the ELF header, an interpreter and a note segment holding `notes`.
struct Image {
  std::string notes = ours("com.veltor.discord", "9.9.9");
  std::uint64_t note_align = 4;
  bool interpreter = true;

  // The layout is the 64-byte ELF header, one or two program headers of 56 bytes, the interpreter
  // path, padding to 8, then the notes. The 8 extra bytes in the size cover that padding.
  std::vector<std::uint8_t> bytes() const {
    const std::size_t phoff = sizeof(Elf64_Ehdr);
    const std::uint16_t phnum = interpreter ? 2 : 1;
    // With an interpreter this is 64 + 2×56 = 176.
    const std::size_t data = phoff + phnum * sizeof(Elf64_Phdr);
    const std::string interp = "/lib64/ld-linux-x86-64.so.2";
    std::vector<std::uint8_t> out(data + interp.size() + 1 + 8 + notes.size());
    Elf64_Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_DYN;
    eh.e_machine = EM_X86_64;
    eh.e_version = EV_CURRENT;
    // Any non-zero entry will do. A zero entry is one of the refusals.
    eh.e_entry = 0x1040;
    eh.e_phoff = phoff;
    eh.e_ehsize = sizeof(Elf64_Ehdr);
    eh.e_phentsize = sizeof(Elf64_Phdr);
    eh.e_phnum = phnum;
    std::memcpy(out.data(), &eh, sizeof eh);
    std::size_t at = data;
    std::vector<Elf64_Phdr> headers;
    if (interpreter) {
      // The fields are type, flags, offset, vaddr, paddr, filesz, memsz, align, with offset and
      // addresses equal. The path is 27 characters plus its NUL, so 28 bytes.
      headers.push_back(Elf64_Phdr{PT_INTERP, PF_R, at, at, at, interp.size() + 1,
                                  interp.size() + 1, 1});
      std::memcpy(out.data() + at, interp.c_str(), interp.size() + 1);
      at += interp.size() + 1;
    }
    // With an interpreter, 176 + 28 = 204 rounds up to 208. Without one, 64 + 56 = 120 is already
    // a multiple of 8.
    at = (at + 7) / 8 * 8;
    // note_align is written into p_align unchanged, so tests can set it to values such as 0, 1, 8
    // or 16.
    headers.push_back(Elf64_Phdr{PT_NOTE, PF_R, at, at, at, notes.size(), notes.size(), note_align});
    std::memcpy(out.data() + at, notes.data(), notes.size());
    std::memcpy(out.data() + phoff, headers.data(), headers.size() * sizeof(Elf64_Phdr));
    return out;
  }
};

template <class T>
void put(std::vector<std::uint8_t>& bytes, std::size_t at, T value) {
  // Overwrites sizeof(T) bytes at an offset in host byte order. Tests use it to change single
  // header fields.
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// With an interpreter, index 1 is the note segment's program header.
std::size_t note_header_at(int i) { return sizeof(Elf64_Ehdr) + i * sizeof(Elf64_Phdr); }

TEST(ElfProgramNote, TheLinkedProgramsCarryTheirNote) {
  struct Case {
    std::filesystem::path file;
    std::string identifier;
    std::string version;
  };
  const std::vector<Case> cases = {
      {VELTOR_PROGRAM, "com.veltor.discord", std::string(program_identity().version)},
      {update_fixture("newer-build"), "com.veltor.discord", kNewerVersion},
      {update_fixture("older-build"), "com.veltor.discord", kOlderVersion},
      {update_fixture("other-program"), "com.example.other", kNewerVersion},
  };
  for (const auto& c : cases) {
    // The files come from the linker: the program under test and builds of fixture_program.
    auto note = read_program_note(bytes_of(read_text(c.file)));
    ASSERT_TRUE(note.ok()) << c.file << ": " << note.error().message;
    EXPECT_EQ(note->identifier, c.identifier) << c.file;
    EXPECT_EQ(note->version, c.version) << c.file;
  }
}

TEST(ElfProgramNote, FilesThatAreNoProgramOfOursAreRefusedWithTheReason) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string error;
  };
  const auto image = Image{}.bytes();
  // Each use copies the valid image and edits one field, so only one check can fail.
  auto changed = [&image](auto edit) {
    auto bytes = image;
    edit(bytes);
    return bytes;
  };
  auto notes = [](std::string notes, std::uint64_t align = 4) {
    Image i;
    i.notes = std::move(notes);
    i.note_align = align;
    return i.bytes();
  };
  const std::string desc = std::string("com.veltor.discord") + '\0' + "9.9.9" + '\0';
  Image library;
  library.interpreter = false;
  // A 40-byte cut keeps the magic, class and byte order but ends before the 64-byte header.
  // e_phnum 60000 needs 60000×56 bytes. An offset near 2^64 must still be refused, not wrap. The
  // 30-byte cut keeps the 12-byte header and the 8-byte name but only 10 of the 25 description
  // bytes. "veltorx" must not match "veltor".
  const std::vector<Case> cases = {
      {"an empty file", {}, "the package is not an ELF file"},
      {"a Windows program", bytes_of("MZ\x90" + std::string(500, '\0')), "the package is not an ELF file"},
      {"a script", bytes_of("#!/bin/sh\nexit 0\n"), "the package is not an ELF file"},
      {"a 32-bit file", changed([](auto& b) { b[EI_CLASS] = ELFCLASS32; }),
       "the package is not a 64-bit ELF file"},
      {"a big-endian file", changed([](auto& b) { b[EI_DATA] = ELFDATA2MSB; }),
       "the package is not a little-endian ELF file"},
      {"a header cut short", std::vector<std::uint8_t>(image.begin(), image.begin() + 40),
       "the package's ELF header is cut short"},
      {"another machine", changed([](auto& b) { put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_machine), EM_AARCH64); }),
       "the package is built for ELF machine 183, not for x86-64"},
      {"an object file", changed([](auto& b) { put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_type), ET_REL); }),
       "the package is not an executable (ELF type 1)"},
      {"no entry point", changed([](auto& b) { put<std::uint64_t>(b, offsetof(Elf64_Ehdr, e_entry), 0); }),
       "the package has no entry point"},
      {"program headers of another size", changed([](auto& b) { put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_phentsize), 32); }),
       "the package's ELF program headers are damaged"},
      {"program headers past the end", changed([](auto& b) { put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_phnum), 60000); }),
       "the package's ELF program headers lie outside the file"},
      {"program headers at a huge offset", changed([](auto& b) { put<std::uint64_t>(b, offsetof(Elf64_Ehdr, e_phoff), ~0ull - 8); }),
       "the package's ELF program headers lie outside the file"},
      {"a note segment past the end", changed([](auto& b) { put<std::uint64_t>(b, note_header_at(1) + offsetof(Elf64_Phdr, p_filesz), ~0ull); }),
       "the package's ELF note segment lies outside the file"},
      {"a note segment aligned on 16", notes(ours("com.veltor.discord", "9.9.9"), 16),
       "the package's ELF note segment is damaged"},
      {"a note whose description runs past its segment",
       notes(ours("com.veltor.discord", "9.9.9").substr(0, 30)),
       "the package's ELF note segment is damaged"},
      {"a shared library", library.bytes(), "the package is a shared library, not a program"},
      {"no note of ours", notes(note_bytes({"GNU", 1, std::string(16, '\1')})),
       "the package carries no program note"},
      {"an owner that only begins like ours", notes(note_bytes({"veltorx", 1, desc})),
       "the package carries no program note"},
      {"two notes of ours", notes(ours("com.veltor.discord", "9.9.9") + ours("com.veltor.discord", "9.9.9")),
       "the package carries 2 program notes"},
      {"a note of ours of another type", notes(note_bytes({"veltor", 2, desc})),
       "the package carries a veltor note of unknown type 2"},
      {"a description without the version", notes(note_bytes({"veltor", 1, std::string("com.veltor.discord") + '\0'})),
       "the package's program note is damaged"},
      {"an empty version", notes(note_bytes({"veltor", 1, std::string("com.veltor.discord") + '\0' + '\0'})),
       "the package's program note is damaged"},
      {"an empty identifier", notes(note_bytes({"veltor", 1, std::string(1, '\0') + "9.9.9" + '\0'})),
       "the package's program note is damaged"},
      {"a third text", notes(note_bytes({"veltor", 1, desc + "x" + '\0'})),
       "the package's program note is damaged"},
      {"an unterminated version", notes(note_bytes({"veltor", 1, desc.substr(0, desc.size() - 1)})),
       "the package's program note is damaged"},
  };
  for (const auto& c : cases) {
    // Each refusal is expected at a fixed point, and the exact message names the reason.
    auto note = read_program_note(c.bytes);
    ASSERT_FALSE(note.ok()) << c.name;
    EXPECT_EQ(note.error().message, c.error) << c.name;
  }
}

TEST(ElfProgramNote, OursIsFoundAmongOtherNotesOnFourOrEightBytes) {
  // "GNU\0" is 4 bytes, (12+4+7)/8*8−12 = 4, so the 16-byte description starts at 16.
  const std::string gnu = note_bytes({"GNU", 5, std::string(16, '\2')}, 8);
  // Segments aligned on 0, 1 and 4 are all read with 4-byte note layout. Only an 8 segment uses
  // the 8-byte layout.
  for (std::uint64_t align : {0, 1, 4, 8}) {
    Image i;
    i.note_align = align;
    // An 8-byte segment lays out our note on 8 bytes too.
    i.notes = align == 8 ? gnu + note_bytes({"veltor", 1, std::string("a.b") + '\0' + "1.2.3" + '\0'}, 8)
                         : note_bytes({"GNU", 3, "abcd"}) + ours("a.b", "1.2.3");
    // Our note is found after the foreign one in every layout.
    auto note = read_program_note(i.bytes());
    ASSERT_TRUE(note.ok()) << align << ": " << note.error().message;
    EXPECT_EQ(note->identifier, "a.b");
    EXPECT_EQ(note->version, "1.2.3");
  }
}

TEST(ElfProgramNote, TheBuildsWithoutOrWithTwoNotesAndTheLibraryAreRefused) {
  struct Case {
    const char* file;
    std::string error;
  };
  for (const auto& c : {Case{"no-note", "the package carries no program note"},
                        Case{"two-notes", "the package carries 2 program notes"},
                        // The linker gives a library no entry point.
                        Case{"newer-library.so", "the package has no entry point"}}) {
    // These fixtures are real linked files, not hand-made images.
    auto note = read_program_note(bytes_of(read_text(update_fixture(c.file))));
    ASSERT_FALSE(note.ok()) << c.file;
    EXPECT_EQ(note.error().message, c.error) << c.file;
  }
}

}  // namespace
}  // namespace veltor::testing
