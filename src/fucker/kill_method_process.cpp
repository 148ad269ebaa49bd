#include "fucker/kill_method_process.hpp"

#include <iostream>

#include "fucker/method_process.hpp"
#include "platform/process_table.hpp"

namespace veltor {

void kill_method_process() {
  for (const auto& process : platform::process_snapshot()) {
    if (!is_method_process(process.image_name)) continue;
    std::cout << "Found method process with PID " << process.pid << std::endl;
    // A process that has gone meanwhile or refuses the kill ends like a success.
    platform::kill_process(process.pid, process.image_name);
    return;
  }
}

}  // namespace veltor
