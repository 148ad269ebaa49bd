#pragma once
// The application's resource table: objects a page holds by number (store handles, pending
// updates). Ids are handed out here, so they never clash between plug-ins; each entry belongs to
// the plug-in that made it, and only that plug-in can read it back. Thread-safe.
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/json.hpp"
#include "framework/result.hpp"

namespace veltor::framework {

using ResourceId = std::uint32_t;

// A resource id is a whole number of 32 bits, however the JSON reader typed it.
std::optional<ResourceId> as_resource_id(const Json& value);

class ResourceTable {
 public:
  template <class T>
  ResourceId add(std::string_view owner, std::shared_ptr<T> resource) {
    return add_entry(owner, std::any(std::move(resource)));
  }

  // The resource `rid` if `owner` made it and it is a T; null otherwise (also after close).
  template <class T>
  std::shared_ptr<T> get(ResourceId rid, std::string_view owner) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(rid);
    if (it == entries_.end() || it->second.owner != owner) return nullptr;
    const auto* held = std::any_cast<std::shared_ptr<T>>(&it->second.resource);
    return held ? *held : nullptr;
  }

  // Drops the table's hold; the resource ends when its last user lets go (a task still
  // working with it keeps it until it is done). Fails for an id that names nothing.
  Result<void> close(ResourceId rid);

  std::size_t size() const;

 private:
  struct Entry {
    std::string owner;
    std::any resource;
  };
  ResourceId add_entry(std::string_view owner, std::any resource);

  mutable std::mutex mutex_;
  std::map<ResourceId, Entry> entries_;
  ResourceId next_ = 1;
};

}  // namespace veltor::framework
