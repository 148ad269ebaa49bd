#pragma once
// The per-user folder where the application keeps its own data (the store file).
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace veltor::platform {

// Linux: $XDG_DATA_HOME when it holds an absolute path, else $HOME/.local/share, then a
// sub-folder named `identifier`. Fails when neither variable gives an absolute path or the
// identifier is not a plain folder name. The folder is not created here.
Result<std::filesystem::path> data_dir(std::string_view identifier);

}  // namespace veltor::platform
