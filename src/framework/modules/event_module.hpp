#pragma once
// Module "event": page listeners of named events, and emitting to them from either side.
// A listener is a channel of the page, so its events arrive in order.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/channel.hpp"
#include "framework/plugin.hpp"

namespace veltor::framework::modules {

class EventModule : public Plugin {
 public:
  std::string_view name() const override { return "event"; }
  bool invoke(std::string_view command, Invoke& invoke) override;

  // Sends {event, id, payload} to each listener of `event`; with `target`, only to the
  // listeners of that window. Any thread.
  void emit(std::string_view event, const Json& payload,
            std::optional<std::string_view> target = std::nullopt);

 private:
  struct Listener {
    std::string event;
    std::uint64_t id;
    Channel channel;
  };
  void listen(const Invoke& invoke);
  void unlisten(const Invoke& invoke);
  void emit_from_page(const Invoke& invoke, bool to_target);

  std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace veltor::framework::modules
