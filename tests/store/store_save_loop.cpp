// Child of the crash test: continues from the step in "store.bin" and saves the next steps
// for ever, writing each finished step's number to standard output, until it is killed.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/data_dir.hpp"
#include "plugins/store/store_registry.hpp"
#include "store/save_loop_state.hpp"

int main() {
  using namespace veltor;
  auto store =
      StoreRegistry::process().open("store.bin", platform::data_dir(testing::kSaveLoopIdentifier));
  std::uint64_t n = store->get("n").value_or(0).get<std::uint64_t>();
  while (true) {
    ++n;
    const Json step = testing::save_loop_map(n);
    for (const auto& [key, value] : step.items()) store->set(key, value);
    if (auto saved = store->save(); !saved) {
      std::fprintf(stderr, "save failed: %s\n", saved.error().message.c_str());
      return 1;
    }
    const std::string line = std::to_string(n) + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) return 1;
  }
}
