#include "framework/resource_table.hpp"

#include <limits>

namespace veltor::framework {

std::optional<ResourceId> as_resource_id(const Json& value) {
  constexpr auto kMax = std::numeric_limits<ResourceId>::max();
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= kMax) return static_cast<ResourceId>(n);
  } else if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n >= 0 && n <= kMax) return static_cast<ResourceId>(n);
  }
  return std::nullopt;
}

ResourceId ResourceTable::add_entry(std::string_view owner, std::type_index type,
                                     std::shared_ptr<void> resource) {
  std::lock_guard lock(mutex_);
  // Id 0 is never handed out, and an id still in use is skipped once the counter wraps.
  while (next_ == 0 || entries_.contains(next_)) ++next_;
  const ResourceId rid = next_++;
  auto who = owners_.find(owner);
  if (who == owners_.end()) {
    who = owners_.emplace(std::string(owner), static_cast<std::uint32_t>(owners_.size())).first;
  }
  entries_.emplace(rid, Entry{who->second, type, std::move(resource)});
  return rid;
}

Result<void> ResourceTable::close(ResourceId rid) {
  std::shared_ptr<void> released;  // let go outside the lock: an end may take a while
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(rid);
    if (it == entries_.end()) return fail("no resource has the id " + std::to_string(rid));
    released = std::move(it->second.resource);
    entries_.erase(it);
  }
  return {};
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace veltor::framework
