#pragma once
// The application's resource table: objects a page holds by number (store handles, pending
// updates). Ids are handed out here, so they never clash between plug-ins; each entry belongs to
// the plug-in that made it, and only that plug-in can read it back. Thread-safe.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

#include "base/json.hpp"
#include "base/result.hpp"

namespace veltor::framework {

using ResourceId = std::uint32_t;

// A resource id is a whole number of 32 bits, however the JSON reader typed it.
std::optional<ResourceId> as_resource_id(const Json& value);

class ResourceTable {
 public:
  template <class T>
  ResourceId add(std::string_view owner, std::shared_ptr<T> resource) {
    return add_entry(owner, typeid(T), std::move(resource));
  }

  // The resource `rid` if `owner` made it and it is a T; null otherwise (also after close).
  template <class T>
  std::shared_ptr<T> get(ResourceId rid, std::string_view owner) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(rid);
    auto who = owners_.find(owner);
    if (it == entries_.end() || who == owners_.end() || it->second.owner != who->second) {
      return nullptr;
    }
    if (it->second.type != std::type_index(typeid(T))) return nullptr;
    return std::static_pointer_cast<T>(it->second.resource);
  }

  // Drops the table's hold; the resource ends when its last user lets go (a task still
  // working with it keeps it until it is done). Fails for an id that names nothing.
  Result<void> close(ResourceId rid);

  std::size_t size() const;

 private:
  // Small entries: a page may hold many handles.
  struct Entry {
    std::uint32_t owner;   // in owners_
    std::type_index type;  // what `resource` points to
    std::shared_ptr<void> resource;
  };
  ResourceId add_entry(std::string_view owner, std::type_index type,
                       std::shared_ptr<void> resource);

  mutable std::mutex mutex_;
  std::map<ResourceId, Entry> entries_;
  std::map<std::string, std::uint32_t, std::less<>> owners_;
  ResourceId next_ = 1;
};

}  // namespace veltor::framework
