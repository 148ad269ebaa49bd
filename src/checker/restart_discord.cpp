/*
 * Starts the bundled client-restart script through launch_script, passing the two failure messages
 * that launch_script may report.
 */
#include "checker/restart_discord.hpp"

#include "fucker/script_launch.hpp"

namespace veltor {

Result<void> restart_discord(framework::AppHandle handle) {
  return launch_script(handle, "resources/main/utils/discord-restart.bat", "Discord not found",
                       "discord crashed");
}

}  // namespace veltor
