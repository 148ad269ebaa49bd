#pragma once
// Module "resources": "plugin:resources|close" {rid} lets go of a resource the page holds (a
// store handle, a pending update), whichever plug-in made it.
#include "framework/plugin.hpp"

namespace veltor::framework::modules {

class ResourcesModule : public Plugin {
 public:
  std::string_view name() const override { return "resources"; }
  bool invoke(std::string_view command, Invoke& invoke) override;
};

}  // namespace veltor::framework::modules
