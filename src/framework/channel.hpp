#pragma once
// Channels: ordered messages from the native side to one page. The page creates a channel,
// passes it as a command argument ("__CHANNEL__:<id>") and gets every message once, in the
// order of sending, whatever thread sends them.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "framework/invoke.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace veltor::framework {

class App;

// The framework's internal command by which the page fetches a message too large to be sent
// inline; it passes without a permission check. Arguments: {id, index}.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__channel__|fetch";
inline constexpr std::string_view kChannelArgPrefix = "__CHANNEL__:";
// The page's hidden object (defined by the bridge's start-up script) that channel and event
// deliveries call into.
inline constexpr std::string_view kPageInternals = "window.__VELTOR_INTERNALS__";

// Large messages waiting for the page to fetch them. Thread-safe.
class ChannelStash {
 public:
  void put(std::uint64_t channel, std::uint64_t index, Json message);
  // The message, removed from the stash: each is handed out once.
  std::optional<Json> take(std::uint64_t channel, std::uint64_t index);
  std::size_t size() const;

 private:
  // A page that went away never fetches its messages: the oldest go beyond this many.
  static constexpr std::size_t kMaxHeld = 256;
  mutable std::mutex mutex_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, Json> held_;
  std::uint64_t order_ = 0;
  std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> arrival_;
};

class Channel {
 public:
  // Messages whose JSON text is longer than this are fetched by the page.
  static constexpr std::size_t kInlineLimit = 8192;

  Channel(App& app, std::string window_label, std::uint64_t id);

  // The channel the page passed as argument `key`, bound to the calling window.
  static Result<Channel> from_arg(const Invoke& invoke, std::string_view key);

  // Any thread. The page receives messages in sending order (copies share the order).
  void send(const Json& message) const;

  std::uint64_t id() const { return id_; }
  const std::string& window_label() const { return window_label_; }

 private:
  App* app_;
  std::string window_label_;
  std::uint64_t id_;
  std::shared_ptr<std::atomic<std::uint64_t>> next_index_;
};

// Answers the channel-fetch command.
void answer_channel_fetch(App& app, const Invoke& invoke);

}  // namespace veltor::framework
