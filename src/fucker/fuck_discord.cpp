#include "fucker/fuck_discord.hpp"

#include "fucker/proxy_config.hpp"
#include "fucker/resources.hpp"
#include "fucker/write_config_to_stdin.hpp"
#include "platform/spawn.hpp"

namespace veltor {

Result<void> fuck_discord(framework::AppHandle handle, const std::string& uuid) {
  return fuck_discord(handle, uuid, nullptr);
}

Result<void> fuck_discord(framework::AppHandle handle, const std::string& uuid,
                          const BeforeConfigWrite& before_write) {
  auto program = resolve_resource(handle, "resources/sing-box/win/sing-box.exe", "no exe found");
  if (!program) return program.error();
  std::string config = proxy_config(uuid);
  auto child = platform::spawn_hidden(*program, {"run", "-c", "stdin"}, platform::StdinMode::Pipe,
                                      "failed to start sing-box");
  if (!child) return child.error();

  const platform::ProcessId pid = child->pid;
  auto writer = handle.runtime().run(
      [pipe = std::move(child->stdin_pipe), config = std::move(config), pid,
       &before_write]() mutable {
        if (before_write) before_write(pid);
        write_config_to_stdin(std::move(pipe), std::move(config));
      });
  // The writer reports its own failure; even an abnormal end of the task is not ours to show.
  writer.wait();
  return {};
}

}  // namespace veltor
