/*
 * Starts the bundled service-removal script through launch_script, passing the two failure
 * messages it may report.
 */
#include "checker/run_cleaner.hpp"

#include "fucker/script_launch.hpp"

namespace veltor {

Result<void> run_cleaner(framework::AppHandle handle) {
  return launch_script(handle, "resources/main/utils/remove_all_services.bat",
                       "cleaner not found!", "cleaner crashed");
}

}  // namespace veltor
