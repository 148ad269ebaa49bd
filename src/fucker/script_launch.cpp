#include "fucker/script_launch.hpp"

#include "fucker/resources.hpp"
#include "platform/script_command.hpp"
#include "platform/spawn.hpp"

namespace veltor {

Result<void> launch_script(framework::AppHandle handle, std::string_view batch_resource,
                           std::string_view not_found_message,
                           std::string_view start_failure_message) {
  auto script = resolve_resource_arg(handle, platform::script_resource(batch_resource),
                                     not_found_message);
  if (!script) return script.error();
  auto command = platform::script_command(std::move(*script));
  auto child = platform::spawn_hidden(command.program, command.args,
                                      platform::StdinMode::Inherit, start_failure_message);
  if (!child) return child.error();
  return {};
}

}  // namespace veltor
