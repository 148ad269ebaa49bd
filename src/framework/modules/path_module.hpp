#pragma once
// Module "path": path text operations, and the few folders the application has.
// `resolve_directory` knows "resource", "appData", "home" and "temp".
#include "framework/plugin.hpp"

namespace veltor::framework::modules {

class PathModule : public Plugin {
 public:
  std::string_view name() const override { return "path"; }
  bool invoke(std::string_view command, Invoke& invoke) override;
};

}  // namespace veltor::framework::modules
