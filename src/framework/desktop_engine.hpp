#pragma once
// The engine of this desktop (GTK + WebKitGTK on Linux).
#include <memory>
#include <string>

#include "framework/engine.hpp"

namespace veltor::framework {

struct DesktopOptions {
  // Lets a WebDriver session drive the window; only test builds ever set it.
  bool automation = false;
};

std::unique_ptr<Engine> make_desktop_engine(const DesktopOptions& options);

}  // namespace veltor::framework
