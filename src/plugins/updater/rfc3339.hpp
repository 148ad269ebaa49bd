#pragma once
// Checks a date-time of RFC 3339 ("2026-12-16T12:00:00Z", "2026-12-16T15:00:00.5+03:00").
#include <string_view>

#include "base/result.hpp"

namespace veltor {

// Fails with the reason the text is not a date-time: where it goes wrong, or which part is
// out of range.
Result<void> check_rfc3339(std::string_view text);

}  // namespace veltor
