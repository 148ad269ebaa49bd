#pragma once
#include "framework/context.hpp"

namespace veltor::context {

// The padlock, 256 x 256 RGBA, referenced in place from the program's constant data (defined
// by the artwork program's generated source).
framework::Icon default_window_icon();

}  // namespace veltor::context
