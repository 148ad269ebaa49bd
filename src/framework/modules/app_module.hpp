#pragma once
// Module "app": the application's name and version, and our framework's version.
#include "framework/plugin.hpp"

namespace veltor::framework::modules {

inline constexpr std::string_view kFrameworkVersion = "1.0.0";

class AppModule : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  bool invoke(std::string_view command, Invoke& invoke) override;
};

}  // namespace veltor::framework::modules
