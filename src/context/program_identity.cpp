#include "context/program_identity.hpp"

#include "framework/program_note.hpp"

// The build gives the version (the project's; a test build of a later release another one).
#ifndef VELTOR_PROGRAM_VERSION
#error "VELTOR_PROGRAM_VERSION must name the version of this build"
#endif

namespace veltor {
namespace {

constexpr std::string_view kIdentifier = "com.veltor.discord";
constexpr std::string_view kVersion = VELTOR_PROGRAM_VERSION;

VELTOR_PROGRAM_NOTE(kIdentifier, kVersion);

}  // namespace

const ProgramIdentity& program_identity() {
  static constexpr ProgramIdentity identity{kIdentifier, kVersion};
  return identity;
}

}  // namespace veltor
