/*
 * Checks store paths and keeps one Store for each pair of data folder and path. open creates the
 * store and reads its file only the first time, under the lock; later calls return the same shared
 * store.
 */
#include "plugins/store/store_registry.hpp"

namespace veltor {

namespace {

bool plain_relative_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return false;
  // Splits on '/'. E.g. "a/b.bin" passes, while "", "/a", "a/", "a//b" and "a/../b" each yield an
  // empty, "." or ".." part and fail.
  while (true) {
    const auto slash = path.find('/');
    const auto part = path.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

Result<void> check_store_path(std::string_view path) {
  if (plain_relative_path(path)) return {};
  return fail("invalid store path \"" + std::string(path) + "\"");
}

StoreRegistry::StoreRegistry() : listeners_(std::make_shared<StoreChangeListeners>()) {}

StoreRegistry& StoreRegistry::process() {
  // Never destroyed: worker threads may still save while the process ends.
  static auto* registry = new StoreRegistry;
  return *registry;
}

std::shared_ptr<Store> StoreRegistry::open(std::string_view path,
                                           const Result<std::filesystem::path>& folder) {
  std::lock_guard lock(mutex_);
  // An unknown folder gives an empty folder part, so all such stores are shared by path alone.
  const std::string folder_key = folder ? folder->string() : std::string();
  auto& slot = stores_[{folder_key, std::string(path)}];
  if (slot) return slot;

  Result<std::filesystem::path> file = folder;
  if (auto checked = check_store_path(path); !checked) {
    file = checked.error();
  } else if (folder) {
    file = *folder / path;
  }
  slot = std::make_shared<Store>(std::string(path), std::move(file), listeners_);
  // The file is read while the registry lock is held, so a second opener never gets the map before
  // the file's contents are in it.
  slot->read_file();
  return slot;
}

}  // namespace veltor
