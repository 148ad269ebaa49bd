#pragma once
#include "context/asset_table.hpp"

namespace veltor::context {

// The interface files compiled into the program (defined by the packer's generated source).
const AssetTable& embedded_asset_table();

}  // namespace veltor::context
