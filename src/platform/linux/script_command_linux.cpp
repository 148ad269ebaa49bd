/*
 * Maps batch script resources to their shell versions and runs scripts through /bin/sh.
 */
#include "platform/script_command.hpp"

namespace veltor::platform {

std::string script_resource(std::string_view batch_resource) {
  constexpr std::string_view batch_suffix = ".bat";
  std::string script(batch_resource);
  // "setup.bat" becomes "setup.sh"; a name without ".bat" just gets ".sh" appended.
  if (script.ends_with(batch_suffix)) script.resize(script.size() - batch_suffix.size());
  return script + ".sh";
}

ScriptCommand script_command(std::string script_text) {
  return {"/bin/sh", {std::move(script_text)}};
}

}  // namespace veltor::platform
