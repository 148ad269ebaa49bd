/*
 * Ignores SIGPIPE so pipe writes return errors, and ends the process abruptly after flushing.
 */
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/process_end.hpp"

namespace veltor::platform {

void prepare_process() { std::signal(SIGPIPE, SIG_IGN); }

void end_process(int code) {
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace veltor::platform
