#pragma once
// The program note (framework/program_note.hpp) of an x86-64 ELF executable, read from the
// file's bytes in memory through its ELF header and program headers only: the file is never
// run, and nothing outside those headers and its PT_NOTE segments is looked at.
#include <cstdint>
#include <span>
#include <string>

#include "base/result.hpp"

namespace veltor {

struct ProgramNote {
  std::string identifier;
  std::string version;
};

// Fails, naming what is wrong, unless `file` is a little-endian ELF64 executable for x86-64
// (ET_EXEC, or ET_DYN with a program interpreter) with an entry point and exactly one note of
// our owner, of our type and layout, in its PT_NOTE segments.
Result<ProgramNote> read_program_note(std::span<const std::uint8_t> file);

}  // namespace veltor
