#include "lib/context_thread.hpp"

#include "platform/named_thread.hpp"

namespace veltor {

namespace {

constexpr std::size_t kStackSize = 8 * 1024 * 1024;
// Linux keeps 15 bytes of a thread's name.
constexpr char kThreadName[] = "veltor-ctx-init";

}  // namespace

Result<std::optional<framework::Context>> build_on_context_thread(
    std::function<Result<framework::Context>()> build) {
  std::optional<framework::Context> context;
  auto ran = platform::run_on_named_thread(kThreadName, kStackSize, [&] {
    try {
      auto built = build();
      if (built) context = std::move(built).value();
    } catch (...) {
      // A throwing build is a failed build: the caller reports it.
    }
  });
  if (!ran) return fail("unable to create thread with 8MiB stack: " + ran.error().message);
  return context;
}

}  // namespace veltor
