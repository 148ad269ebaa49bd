/*
 * Keeps a mutex-guarded list of page listeners, each an event name, a numeric id and a page
 * channel. listen adds to it and unlisten removes from it. emit, reached from the page or from
 * native code, sends to the matching listeners. On every path, each command either resolves or
 * rejects the call.
 */
#include "framework/modules/event_module.hpp"

#include <algorithm>

namespace veltor::framework::modules {

bool EventModule::invoke(std::string_view command, Invoke& invoke) {
  if (command == "listen") {
    listen(invoke);
  } else if (command == "unlisten") {
    unlisten(invoke);
  } else if (command == "emit" || command == "emit_to") {
    emit_from_page(invoke, command == "emit_to");
  } else {
    return false;
  }
  return true;
}

void EventModule::listen(const Invoke& invoke) {
  auto event = invoke.string_arg("event");
  if (!event) return invoke.reject(event.error().message);
  auto channel = Channel::from_arg(invoke, "handler");
  if (!channel) return invoke.reject(channel.error().message);
  std::uint64_t id;
  {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and only grow, so each listener in this module gets its own id, which the
    // page later passes to unlisten.
    id = next_id_++;
    listeners_.push_back({*event, id, std::move(*channel)});
  }
  invoke.resolve(id);
}

void EventModule::unlisten(const Invoke& invoke) {
  auto event = invoke.string_arg("event");
  if (!event) return invoke.reject(event.error().message);
  auto id = invoke.arg("eventId");
  if (!id) return invoke.reject(id.error().message);
  {
    std::lock_guard lock(mutex_);
    // Removes every listener with that event and id; an unknown pair removes nothing and still
    // resolves null.
    std::erase_if(listeners_, [&](const Listener& l) {
      return l.event == *event && *id == Json(l.id);
    });
  }
  invoke.resolve(nullptr);
}

void EventModule::emit_from_page(const Invoke& invoke, bool to_target) {
  auto event = invoke.string_arg("event");
  if (!event) return invoke.reject(event.error().message);
  std::optional<std::string> target;
  if (to_target) {
    auto label = invoke.string_arg("target");
    if (!label) return invoke.reject(label.error().message);
    target = *label;
  }
  // Without a payload the listeners get null.
  Json payload;
  if (const auto* args = std::get_if<Json>(&invoke.body());
      args && args->is_object() && args->contains("payload")) {
    payload = args->at("payload");
  }
  emit(*event, payload, target);
  invoke.resolve(nullptr);
}

void EventModule::emit(std::string_view event, const Json& payload,
                       std::optional<std::string_view> target) {
  // Matching listeners are copied while the lock is held and sent to after it is released, so no
  // send runs while mutex_ is held.
  std::vector<std::pair<std::uint64_t, Channel>> receivers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& l : listeners_) {
      if (l.event != event) continue;
      // With a target, only channels whose window label equals it are kept.
      if (target && l.channel.window_label() != *target) continue;
      receivers.emplace_back(l.id, l.channel);
    }
  }
  for (const auto& [id, channel] : receivers) {
    channel.send(Json{{"event", event}, {"id", id}, {"payload", payload}});
  }
}

}  // namespace veltor::framework::modules
