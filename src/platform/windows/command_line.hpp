#pragma once
// The command line of a new process, built so that the C run-time's parser of the child gives
// back exactly the program and the arguments it was built from.
#include <string>
#include <vector>

namespace veltor::platform::windows_detail {

// One argument as the run-time's parser reads it back: as it is when it holds no space, tab,
// line break or quote and is not empty; otherwise in quotes, with each backslash run doubled
// where a quote (inner or the closing one) follows it, and each inner quote escaped.
std::wstring quote_argument(const std::wstring& argument);

// The program (argv[0] is read without escapes: quoted whole, it may hold no quote) followed
// by each argument, separated by one space.
std::wstring build_command_line(const std::wstring& program, const std::vector<std::wstring>& args);

}  // namespace veltor::platform::windows_detail
