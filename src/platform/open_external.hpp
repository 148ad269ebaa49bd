#pragma once
// Opening an address in the user's default program for it (browser, mail, phone).
#include <string>

#include "base/result.hpp"

namespace veltor::platform {

// Linux: starts `xdg-open <address>` hidden and unowned; success means it started. The
// address is one argument: no shell ever reads it.
Result<void> open_external(const std::string& address);

}  // namespace veltor::platform
