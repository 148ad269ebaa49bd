#pragma once
// Page messages are JSON texts written by the page's JSON.stringify, which writes a lone
// UTF-16 surrogate (a string cut in the middle of an emoji) as an escape such as "\ud800".
// Our JSON reader refuses those; like the rest of our text handling, we read them as U+FFFD.
#include <string>
#include <string_view>

namespace veltor::framework {

// `json` with every escaped surrogate that is not half of a high-low pair written as "\ufffd";
// everything else, escaped pairs and a literal "\\ud800" included, is left as it is.
std::string replace_lone_surrogates(std::string_view json);

}  // namespace veltor::framework
