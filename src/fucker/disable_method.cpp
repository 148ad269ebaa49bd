#include "fucker/disable_method.hpp"

#include "checker/run_cleaner.hpp"
#include "fucker/kill_method_process.hpp"

namespace veltor {

Result<void> disable_method(framework::AppHandle handle) {
  kill_method_process();
  // The cleaner runs whether or not a method process was found.
  return run_cleaner(handle);
}

}  // namespace veltor
