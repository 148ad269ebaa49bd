#pragma once
// Turning a resolved path into the text handed to another program as an argument.
#include <filesystem>
#include <string>

namespace veltor::platform {

// Linux: the resolved path is a plain absolute path, and the text is that path unchanged.
// Windows: the resolved path carries the extended-length prefix `\\?\`; the text is the path
// as UTF-8 (an unpaired surrogate becomes U+FFFD) with its first four characters removed
// unconditionally, which leaves the ordinary drive-letter form.
std::string argument_path_text(const std::filesystem::path& resolved);

}  // namespace veltor::platform
