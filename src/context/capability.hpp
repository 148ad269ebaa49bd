#pragma once
#include <memory>

#include "base/result.hpp"

namespace veltor::framework::acl {
class Authority;
}

namespace veltor {

// The permission authority of window "main": the grant, resolved to its allowed commands.
Result<std::shared_ptr<const framework::acl::Authority>> build_window_authority();

}  // namespace veltor
