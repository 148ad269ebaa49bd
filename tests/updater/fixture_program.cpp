// A small program standing in for another build as an update package: it carries the program
// note that the build gives it (FIXTURE_IDENTIFIER and FIXTURE_VERSION; none without them, and
// a second one with FIXTURE_SECOND_NOTE).
#include <string_view>

#include "framework/program_note.hpp"

namespace {

#ifdef FIXTURE_VERSION
constexpr std::string_view kIdentifier = FIXTURE_IDENTIFIER;
constexpr std::string_view kVersion = FIXTURE_VERSION;
VELTOR_PROGRAM_NOTE(kIdentifier, kVersion);
#ifdef FIXTURE_SECOND_NOTE
namespace second {
VELTOR_PROGRAM_NOTE(kIdentifier, kVersion);
}
#endif
#endif

}  // namespace

int main() { return 0; }
