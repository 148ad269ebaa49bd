#pragma once
// This build's identifier and version: the context's, and the ones its executable's program
// note carries (framework/program_note.hpp).
#include <string_view>

namespace veltor {

struct ProgramIdentity {
  std::string_view identifier;
  std::string_view version;
};

const ProgramIdentity& program_identity();

}  // namespace veltor
