#pragma once
// How this program starts and ends as a process.

namespace veltor::platform {

// Before anything else: a write to a pipe whose reader has gone (the proxy program) must be an
// error, never this program's end (Linux: SIGPIPE ignored; Windows has no such signal).
void prepare_process();

// Ends the process with `code` at once, after flushing the standard streams: no destructor
// and no other thread's work is waited for.
[[noreturn]] void end_process(int code);

}  // namespace veltor::platform
