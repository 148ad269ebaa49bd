/*
 * Reads the single program note of an x86-64 ELF executable from its bytes. read_program_note
 * checks the ELF header field by field, then walks the program headers: it records any PT_INTERP
 * and passes each PT_NOTE segment to read_notes. read_notes steps through the notes and hands each
 * note of our owner to read_description. Every offset is checked against the span before
 * LittleEndian reads it, and notes are collected across all segments so their count is checked at
 * the end.
 */
#include "plugins/updater/elf_program_note.hpp"

#include <elf.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "framework/program_note.hpp"

namespace veltor {

namespace {

// Little-endian fields at offsets the caller has checked to lie inside `bytes`.
struct LittleEndian {
  std::span<const std::uint8_t> bytes;
  // Assembles the value from the highest byte down: bytes 34 12 at `at` give 0x1234 for size 2,
  // whatever the host's byte order.
  std::uint64_t read(std::uint64_t at, int size) const {
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
  }
  std::uint16_t u16(std::uint64_t at) const { return static_cast<std::uint16_t>(read(at, 2)); }
  std::uint32_t u32(std::uint64_t at) const { return static_cast<std::uint32_t>(read(at, 4)); }
  std::uint64_t u64(std::uint64_t at) const { return read(at, 8); }
};

// Rounds up to a multiple of align, e.g. 13 with 4 gives 16; read_notes always passes 4 or 8.
std::uint64_t align_up(std::uint64_t value, std::uint64_t align) {
  return (value + align - 1) / align * align;
}

Error damaged_notes() { return fail("the package's ELF note segment is damaged"); }

// The description of our note: identifier "\0" version "\0", both non-empty.
Result<ProgramNote> read_description(std::span<const std::uint8_t> desc) {
  const std::string_view text(reinterpret_cast<const char*>(desc.data()), desc.size());
  const std::size_t end = text.find('\0');
  // Refuses, in turn, an empty identifier, no NUL at all, no final NUL, an extra NUL between the
  // two parts, and an empty version. E.g. "app\0" "1.2\0" (8 bytes): end is 3 and the next NUL is
  // at 7, giving "app" and the 3 bytes from offset 4.
  if (end == 0 || end == std::string_view::npos || text.back() != '\0' ||
      text.find('\0', end + 1) != text.size() - 1 || end + 2 == text.size()) {
    return fail("the package's program note is damaged");
  }
  return ProgramNote{std::string(text.substr(0, end)),
                     std::string(text.substr(end + 1, text.size() - end - 2))};
}

// The notes of one PT_NOTE segment, `segment` its bytes: ours are added to `found`.
Result<void> read_notes(std::span<const std::uint8_t> segment, std::uint64_t align,
                        std::vector<ProgramNote>& found) {
  const LittleEndian le{segment};
  // Three 32-bit words (name size, description size, type), so 12 bytes.
  constexpr std::uint64_t kHeader = sizeof(Elf64_Nhdr);
  constexpr std::string_view kOwner = framework::kProgramNoteOwner;
  std::uint64_t at = 0;
  while (at < segment.size()) {
    if (segment.size() - at < kHeader) return damaged_notes();
    const std::uint32_t namesz = le.u32(at);
    const std::uint32_t descsz = le.u32(at + 4);
    const std::uint32_t type = le.u32(at + 8);
    const std::uint64_t name_at = at + kHeader;
    // The name's size counts its NUL; e.g. at 0 with namesz 6, the name starts at 12 and the
    // description at align_up(18, 4) = 20.
    const std::uint64_t desc_at = align_up(name_at + namesz, align);
    // desc_at is at least name_at + namesz, so this check also keeps the name inside the segment
    // for the comparison below; descsz is compared by subtraction, so no sum can overflow.
    if (desc_at > segment.size() || descsz > segment.size() - desc_at) return damaged_notes();
    const bool ours = namesz == kOwner.size() + 1 &&
                      std::memcmp(segment.data() + name_at, kOwner.data(), kOwner.size()) == 0 &&
                      segment[name_at + kOwner.size()] == '\0';
    if (ours) {
      if (type != framework::kProgramNoteType) {
        return fail("the package carries a " + std::string(kOwner) + " note of unknown type " +
                    std::to_string(type));
      }
      auto note = read_description(segment.subspan(desc_at, descsz));
      if (!note) return note.error();
      found.push_back(std::move(*note));
    }
    // The last note's padding may lie past the segment's end.
    at = align_up(desc_at + descsz, align);
  }
  return {};
}

}  // namespace

Result<ProgramNote> read_program_note(std::span<const std::uint8_t> file) {
  if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
    return fail("the package is not an ELF file");
  }
  if (file[EI_CLASS] != ELFCLASS64) return fail("the package is not a 64-bit ELF file");
  if (file[EI_DATA] != ELFDATA2LSB) return fail("the package is not a little-endian ELF file");
  if (file.size() < sizeof(Elf64_Ehdr)) return fail("the package's ELF header is cut short");
  const LittleEndian le{file};
  if (file[EI_VERSION] != EV_CURRENT || le.u32(offsetof(Elf64_Ehdr, e_version)) != EV_CURRENT) {
    return fail("the package is of an unknown ELF version");
  }
  const std::uint16_t machine = le.u16(offsetof(Elf64_Ehdr, e_machine));
  if (machine != EM_X86_64) {
    return fail("the package is built for ELF machine " + std::to_string(machine) +
                ", not for x86-64");
  }
  const std::uint16_t type = le.u16(offsetof(Elf64_Ehdr, e_type));
  if (type != ET_EXEC && type != ET_DYN) {
    return fail("the package is not an executable (ELF type " + std::to_string(type) + ")");
  }
  if (le.u64(offsetof(Elf64_Ehdr, e_entry)) == 0) return fail("the package has no entry point");

  const std::uint64_t phoff = le.u64(offsetof(Elf64_Ehdr, e_phoff));
  const std::uint16_t phentsize = le.u16(offsetof(Elf64_Ehdr, e_phentsize));
  const std::uint16_t phnum = le.u16(offsetof(Elf64_Ehdr, e_phnum));
  // PN_XNUM means the real count is kept in a section header, which this reader never looks at, so
  // it is refused like a count of zero.
  if (phentsize != sizeof(Elf64_Phdr) || phnum == 0 || phnum == PN_XNUM) {
    return fail("the package's ELF program headers are damaged");
  }
  // phoff is tested first so the subtraction cannot wrap; the table size is formed in 64 bits, and
  // every header the loop reads then lies inside the file.
  if (phoff > file.size() || std::uint64_t{phnum} * phentsize > file.size() - phoff) {
    return fail("the package's ELF program headers lie outside the file");
  }

  bool interpreter = false;
  std::vector<ProgramNote> found;
  for (std::uint16_t i = 0; i < phnum; ++i) {
    const std::uint64_t header = phoff + std::uint64_t{i} * phentsize;
    const std::uint32_t segment_type = le.u32(header + offsetof(Elf64_Phdr, p_type));
    if (segment_type == PT_INTERP) interpreter = true;
    if (segment_type != PT_NOTE) continue;
    const std::uint64_t offset = le.u64(header + offsetof(Elf64_Phdr, p_offset));
    const std::uint64_t size = le.u64(header + offsetof(Elf64_Phdr, p_filesz));
    const std::uint64_t align = le.u64(header + offsetof(Elf64_Phdr, p_align));
    if (offset > file.size() || size > file.size() - offset) {
      return fail("the package's ELF note segment lies outside the file");
    }
    // Notes are laid out on 4 bytes, or on 8 in a segment aligned so (GNU property notes).
    if (align > 4 && align != 8) return damaged_notes();
    // An alignment of 0 to 4 is read as 4, and 8 as 8; e.g. p_align 1 walks the notes on 4 bytes.
    auto read = read_notes(file.subspan(offset, size), align == 8 ? 8 : 4, found);
    if (!read) return read.error();
  }
  // Checked after the loop because PT_INTERP may come after the note segments; an ET_DYN without
  // an interpreter is taken as a library.
  if (type == ET_DYN && !interpreter) return fail("the package is a shared library, not a program");
  if (found.empty()) return fail("the package carries no program note");
  // Two notes are refused even when they are equal.
  if (found.size() > 1) {
    return fail("the package carries " + std::to_string(found.size()) + " program notes");
  }
  return std::move(found.front());
}

}  // namespace veltor
