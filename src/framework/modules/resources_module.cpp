/*
 * Handles only "close": reads the "rid" argument, closes that id in the application's resource
 * table, and rejects with the error's message when either step fails, else resolves null.
 */
#include "framework/modules/resources_module.hpp"

#include "framework/app.hpp"
#include "framework/resource_table.hpp"

namespace veltor::framework::modules {

bool ResourcesModule::invoke(std::string_view command, Invoke& invoke) {
  if (command != "close") return false;
  auto id = invoke.resource_id_arg("rid");
  if (!id) {
    invoke.reject(id.error().message);
    return true;
  }
  if (auto closed = invoke.app().resources().close(*id); !closed) {
    invoke.reject(closed.error().message);
  } else {
    invoke.resolve(nullptr);
  }
  return true;
}

}  // namespace veltor::framework::modules
