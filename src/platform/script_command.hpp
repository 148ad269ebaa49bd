#pragma once
// Running a shipped script through the system's command interpreter.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veltor::platform {

struct ScriptCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
};

// The shipped script that stands for a batch script's resource path: on Windows the ".bat"
// itself, on Linux the ".sh" beside it.
std::string script_resource(std::string_view batch_resource);

// The program and arguments that run a script given as argument path text: on Windows
// "cmd" "/C" script, on Linux "/bin/sh" script.
ScriptCommand script_command(std::string script_text);

}  // namespace veltor::platform
