#include "fucker/kill_method_process.hpp"

#include <iostream>

#include "fucker/method_process.hpp"
#include "platform/process_table.hpp"

namespace veltor {

namespace {

void print_found(platform::ProcessId pid) { std::cout << "Found method process with PID " << pid << std::endl; }

}  // namespace

void kill_method_process() {
  for (const auto& process : platform::process_snapshot()) {
    if (!is_method_process(process.image_name)) continue;
    print_found(process.pid);
    // Root's or another user's process may come first in the table: a refused kill must not
    // hide ours behind it. One that has gone meanwhile ends the call like a success.
    if (platform::kill_process(process.pid, process.image_name) != platform::KillResult::Refused) {
      return;
    }
  }
}

void stop_started_method(const platform::Child& child) {
  print_found(child.pid);
  // Without a pinning handle (a Linux kernel older than 5.3 has no pidfds) the process cannot
  // be told from a newcomer that took over its id: it is left running rather than risking
  // another program.
  if (child.pinned.valid()) platform::kill_pinned(child.pinned);
}

}  // namespace veltor
