/*
 * Keeps listeners in an id-ordered map under one mutex. notify holds that mutex while it calls
 * each listener, so remove waits out a running call, and a listener that adds or removes listeners
 * would block on the same lock.
 */
#include "plugins/store/store_change.hpp"

namespace veltor {

std::uint64_t StoreChangeListeners::add(Listener listener) {
  std::lock_guard lock(mutex_);
  const auto id = next_id_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void StoreChangeListeners::remove(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

void StoreChangeListeners::notify(const StoreChange& change) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, listener] : listeners_) {
    try {
      listener(change);
    } catch (...) {
    }
  }
}

}  // namespace veltor
