#pragma once
// The stores open in the process: one map per store path, its file read once, at the first
// opening; every later opening is a handle on the same map.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "plugins/store/store.hpp"
#include "plugins/store/store_change.hpp"

namespace veltor {

// A store path names a file below the data folder: relative, made of plain names (no empty,
// "." or ".." parts, no NUL), so that no caller can reach a file outside it.
Result<void> check_store_path(std::string_view path);

class StoreRegistry {
 public:
  StoreRegistry();
  StoreRegistry(const StoreRegistry&) = delete;
  StoreRegistry& operator=(const StoreRegistry&) = delete;

  // The registry of the process; it lives until the process ends, as its maps do.
  static StoreRegistry& process();

  // Openings are handled one at a time. `folder` is the data folder, or why it is unknown;
  // an unknown folder or an invalid path still gives a usable store whose saves fail.
  std::shared_ptr<Store> open(std::string_view path, const Result<std::filesystem::path>& folder);

  StoreChangeListeners& listeners() { return *listeners_; }

 private:
  std::mutex mutex_;
  // Keyed by the data folder (empty when unknown) and the store path.
  std::map<std::pair<std::string, std::string>, std::shared_ptr<Store>> stores_;
  std::shared_ptr<StoreChangeListeners> listeners_;
};

}  // namespace veltor
