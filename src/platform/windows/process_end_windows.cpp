/*
 * Nothing needs preparing here. Ending flushes every C stream, then exits at once without running
 * destructors or atexit handlers.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/process_end.hpp"

namespace veltor::platform {

void prepare_process() {}

void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace veltor::platform
