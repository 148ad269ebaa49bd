#include "framework/modules/resources_module.hpp"

#include "framework/app.hpp"
#include "framework/resource_table.hpp"

namespace veltor::framework::modules {

bool ResourcesModule::invoke(std::string_view command, Invoke& invoke) {
  if (command != "close") return false;
  auto rid = invoke.arg("rid");
  if (!rid) {
    invoke.reject(rid.error().message);
    return true;
  }
  const auto id = as_resource_id(*rid);
  if (!id) {
    invoke.reject("invalid args `rid` for command `close`: expected a resource id, got " +
                  rid->dump());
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
