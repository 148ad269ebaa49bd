#include "platform/script_command.hpp"

namespace veltor::platform {

std::string script_resource(std::string_view batch_resource) { return std::string(batch_resource); }

// "cmd" is found by the system's program search: the command interpreter cmd.exe.
ScriptCommand script_command(std::string script_text) {
  return {"cmd", {"/C", std::move(script_text)}};
}

}  // namespace veltor::platform
