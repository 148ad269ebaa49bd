#pragma once
// One store: an in-memory map from key to JSON value, shared by every handle on its path,
// written to its file only by an explicit save.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "plugins/store/store_change.hpp"

namespace veltor {

// Thread-safe: one lock guards the map for each operation, and a save holds it while it
// serialises and writes, so every save writes one consistent state and saves never
// interleave. Changes are announced after the lock is released.
class Store {
 public:
  // `file` is where the map is read from and saved to; an error (no data folder, a bad
  // path) leaves a working in-memory store whose saves fail with that error.
  Store(std::string path, Result<std::filesystem::path> file,
        std::shared_ptr<const StoreChangeListeners> listeners);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& path() const { return path_; }

  // Fills the map from the file, first removing what killed saves left behind; a missing or
  // damaged file leaves it empty, silently. A file that is there but cannot be read leaves it
  // empty too, and every save fails naming the file, which stays as it is.
  void read_file();

  std::optional<Json> get(std::string_view key) const;
  void set(std::string key, Json value);
  bool has(std::string_view key) const;
  // True when the key was there.
  bool remove(std::string_view key);
  void clear();
  std::size_t length() const;
  std::vector<std::string> keys() const;
  std::vector<Json> values() const;
  std::vector<std::pair<std::string, Json>> entries() const;

  // Writes the whole map; the map itself is unchanged by a save, failed or not.
  Result<void> save() const;
  // Replaces the map by the file's members (and lets saves go on again); a missing, damaged or
  // unreadable file is an error and leaves the map as it was.
  Result<void> reload();

 private:
  Result<Json::object_t> read_members() const;
  void announce(std::string key, Json value) const;

  const std::string path_;
  const Result<std::filesystem::path> file_;
  const std::shared_ptr<const StoreChangeListeners> listeners_;
  mutable std::mutex mutex_;
  Json::object_t map_;
  std::optional<std::string> save_refusal_;  // why saves fail: the file could not be read
};

}  // namespace veltor
