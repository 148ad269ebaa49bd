#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace veltor {

// The arguments this process was started with, the program name first.
Result<std::vector<std::string>> current_arguments();

// Whether this user may run `program`.
bool can_run(const std::filesystem::path& program);

// Replaces this process's program image by `program` with `arguments`, in place (same
// process id). Descriptors do not pass to the new image. Returns only on failure.
Error replace_process(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments);

}  // namespace veltor
