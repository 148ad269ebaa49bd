#include "framework/modules/core_modules.hpp"

namespace veltor::framework::modules {

void register_core_modules(App& app) { (void)app; }

}  // namespace veltor::framework::modules
