/*
 * Answers the app module's three commands from the app's Context and a constant; any other name
 * returns false.
 */
#include "framework/modules/app_module.hpp"

#include "framework/app.hpp"

namespace veltor::framework::modules {

bool AppModule::invoke(std::string_view command, Invoke& invoke) {
  const Context& context = invoke.app().context();
  if (command == "name") {
    // An empty package name falls back to the product name.
    invoke.resolve(context.package_info.name.empty() ? context.product_name
                                                     : context.package_info.name);
  } else if (command == "version") {
    invoke.resolve(context.version);
  } else if (command == "framework_version") {
    invoke.resolve(std::string(kFrameworkVersion));
  } else {
    return false;
  }
  return true;
}

}  // namespace veltor::framework::modules
