#pragma once
// Module "window": the page's view of and control over its window. Every command takes the
// window from the optional `label` argument, else the calling window.
#include "framework/plugin.hpp"

namespace veltor::framework::modules {

class WindowModule : public Plugin {
 public:
  std::string_view name() const override { return "window"; }
  bool invoke(std::string_view command, Invoke& invoke) override;
};

}  // namespace veltor::framework::modules
