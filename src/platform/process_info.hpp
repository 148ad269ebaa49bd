#pragma once
// What this process was started with.
#include <string>
#include <vector>

namespace veltor::platform {

// This process's working directory in UTF-8; empty when it cannot be read.
std::string working_directory();
// This process's command line, program path first (Windows: as the C run-time's parser splits
// it, in UTF-8).
std::vector<std::string> process_arguments();

}  // namespace veltor::platform
