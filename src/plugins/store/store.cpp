/*
 * Holds one store's key-value map in memory, guarded by a mutex, and ties it to a JSON file.
 * read_file loads the file, reload replaces the map from it, and save writes the whole map over
 * it. Each set, remove and clear notifies the change listeners after the lock is released, with
 * null as the value of a removed key. A file that exists but could not be read blocks saving until
 * a reload succeeds.
 */
#include "plugins/store/store.hpp"

#include "platform/atomic_file.hpp"
#include "plugins/store/store_file.hpp"

namespace veltor {

Store::Store(std::string path, Result<std::filesystem::path> file,
             std::shared_ptr<const StoreChangeListeners> listeners)
    : path_(std::move(path)), file_(std::move(file)), listeners_(std::move(listeners)) {}

// Unlike read_file, this treats an absent file, or one that is not a JSON object, as an error.
Result<Json::object_t> Store::read_members() const {
  if (!file_) return file_.error();
  auto contents = store_file::read(*file_);
  if (contents.state == store_file::Contents::State::Unreadable) return fail(contents.error);
  if (contents.state == store_file::Contents::State::Absent) {
    return fail("cannot read " + file_->string());
  }
  auto members = store_file::parse(contents.text);
  if (!members) return fail(file_->string() + " does not hold a JSON object");
  return std::move(*members);
}

void Store::read_file() {
  if (!file_) return;
  // Nothing of ours saves yet: temporaries of the saves that a kill interrupted can go.
  platform::remove_abandoned_temporaries(*file_);
  auto contents = store_file::read(*file_);
  std::lock_guard lock(mutex_);
  if (contents.state == store_file::Contents::State::Unreadable) {
    // Perhaps the user's record, say root's after a run with sudo: never saved over.
    save_refusal_ = contents.error + "; the store does not save over a file it could not read";
    return;
  }
  // An absent file, or one that does not parse, leaves the map as it is, and saving stays allowed.
  if (contents.state != store_file::Contents::State::Read) return;
  if (auto members = store_file::parse(contents.text)) map_ = std::move(*members);
}

std::optional<Json> Store::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = map_.find(key);
  if (it == map_.end()) return std::nullopt;
  return it->second;
}

void Store::set(std::string key, Json value) {
  {
    std::lock_guard lock(mutex_);
    // insert_or_assign copies the key and value, so both can still be moved into the announcement.
    map_.insert_or_assign(key, value);
  }
  announce(std::move(key), std::move(value));
}

bool Store::has(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return map_.find(key) != map_.end();
}

bool Store::remove(std::string_view key) {
  {
    std::lock_guard lock(mutex_);
    auto it = map_.find(key);
    if (it == map_.end()) return false;
    map_.erase(it);
  }
  announce(std::string(key), nullptr);
  return true;
}

void Store::clear() {
  Json::object_t removed;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties the map under the lock and keeps the old entries to announce one by one
    // outside it; clearing an empty store announces nothing.
    removed.swap(map_);
  }
  for (auto& [key, value] : removed) announce(key, nullptr);
}

std::size_t Store::length() const {
  std::lock_guard lock(mutex_);
  return map_.size();
}

std::vector<std::string> Store::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(map_.size());
  for (const auto& [key, value] : map_) out.push_back(key);
  return out;
}

std::vector<Json> Store::values() const {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  out.reserve(map_.size());
  for (const auto& [key, value] : map_) out.push_back(value);
  return out;
}

std::vector<std::pair<std::string, Json>> Store::entries() const {
  std::lock_guard lock(mutex_);
  return {map_.begin(), map_.end()};
}

Result<void> Store::save() const {
  std::lock_guard lock(mutex_);
  if (!file_) return file_.error();
  if (save_refusal_) return fail(*save_refusal_);
  return store_file::replace(*file_, store_file::text(map_));
}

Result<void> Store::reload() {
  // The file is read before the lock is taken; a failed read leaves the map and any save refusal
  // as they were.
  auto members = read_members();
  if (!members) return members.error();
  std::lock_guard lock(mutex_);
  map_ = std::move(*members);
  // The map now holds what the file holds: saving replaces nothing unread.
  save_refusal_.reset();
  return {};
}

void Store::announce(std::string key, Json value) const {
  // Without listeners, the change goes unannounced.
  if (listeners_) listeners_->notify({path_, std::move(key), std::move(value)});
}

}  // namespace veltor
