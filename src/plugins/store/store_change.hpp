#pragma once
// Who hears that a store's value changed: the store plug-in, which passes it to the page as
// "store://change".
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "base/json.hpp"

namespace veltor {

struct StoreChange {
  std::string path;  // the store path as opened, e.g. "store.bin"
  std::string key;
  Json value;  // null when the key was removed
};

// Thread-safe. A listener runs on the thread that changed the store, after the store's lock
// is released; it must not add or remove listeners. Removing waits for a running call, so a
// listener's owner may go away right after `remove`.
class StoreChangeListeners {
 public:
  using Listener = std::function<void(const StoreChange&)>;

  std::uint64_t add(Listener listener);
  void remove(std::uint64_t id);
  // A listener's exception is swallowed: a change never fails because of who hears it.
  void notify(const StoreChange& change) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace veltor
