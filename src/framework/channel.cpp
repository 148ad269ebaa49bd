/*
 * Carries ordered messages from native code to one page's channel. Channel::send gives each
 * message the next number from a counter that all copies share. A message whose JSON text fits the
 * inline limit goes straight into a channelMessage script call. A larger one is put in the
 * mutex-guarded stash, and the page is told to fetch it. answer_channel_fetch serves that fetch by
 * taking the message out of the stash, so it is handed out once.
 */
#include "framework/channel.hpp"

#include <charconv>

#include "framework/app.hpp"
#include "framework/bridge.hpp"

namespace veltor::framework {

void ChannelStash::put(std::uint64_t channel, std::uint64_t index, Json message) {
  std::lock_guard lock(mutex_);
  auto key = std::make_pair(channel, index);
  held_[key] = std::move(message);
  // order_ only grows, so arrival_ iterates from the oldest stashed message.
  arrival_[order_++] = key;
  // Past 256 held messages the oldest arrivals go first: the 257th put drops the first one still
  // held.
  while (held_.size() > kMaxHeld && !arrival_.empty()) {
    held_.erase(arrival_.begin()->second);
    arrival_.erase(arrival_.begin());
  }
}

std::optional<Json> ChannelStash::take(std::uint64_t channel, std::uint64_t index) {
  std::lock_guard lock(mutex_);
  auto it = held_.find({channel, index});
  if (it == held_.end()) return std::nullopt;
  Json message = std::move(it->second);
  held_.erase(it);
  // Removes the arrival entry too, so that later trimming counts only messages still held.
  std::erase_if(arrival_, [&](const auto& entry) {
    return entry.second == std::make_pair(channel, index);
  });
  return message;
}

std::size_t ChannelStash::size() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

Channel::Channel(App& app, std::string window_label, std::uint64_t id)
    : app_(&app),
      window_label_(std::move(window_label)),
      id_(id),
      next_index_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

Result<Channel> Channel::from_arg(const Invoke& invoke, std::string_view key) {
  auto text = invoke.string_arg(key);
  if (!text) return text.error();
  std::string_view value = *text;
  std::uint64_t id = 0;
  // "__CHANNEL__:42" gives id 42. "__CHANNEL__:" fails because nothing follows the prefix,
  // "__CHANNEL__:4x" fails because parsing stops early, and a number beyond 64 bits fails with
  // out-of-range.
  bool ok = value.substr(0, kChannelArgPrefix.size()) == kChannelArgPrefix;
  if (ok) {
    value.remove_prefix(kChannelArgPrefix.size());
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), id);
    ok = ec == std::errc() && end == value.data() + value.size() && !value.empty();
  }
  if (!ok) {
    return fail("invalid args `" + std::string(key) + "` for command `" + invoke.command() +
                "`: expected a channel, found string");
  }
  return Channel(invoke.app(), invoke.window_label(), id);
}

void Channel::send(const Json& message) const {
  // Indices start at 0 and are unique per channel across threads; the page holds early arrivals
  // until the gap before them is filled.
  std::uint64_t index = next_index_->fetch_add(1);
  // ASCII-only JSON is a valid script expression whatever the message holds.
  std::string text = message.dump(-1, ' ', true, Json::error_handler_t::replace);
  std::string script(kPageInternals);
  // A text of 8192 bytes is sent inline; one of 8193 bytes is stashed.
  if (text.size() <= kInlineLimit) {
    script += ".channelMessage(" + std::to_string(id_) + "," + std::to_string(index) + "," +
              text + ")";
  } else {
    // Stashed before the fetch script is posted, so the message is there when the page asks.
    app_->bridge().channel_stash().put(id_, index, message);
    script += ".channelFetch(" + std::to_string(id_) + "," + std::to_string(index) + ")";
  }
  App* app = app_;
  // Scripts are evaluated on the main thread, in the window the channel was bound to.
  app->engine().post([app, label = window_label_, script = std::move(script)]() mutable {
    app->engine().evaluate_script(label, std::move(script));
  });
}

void answer_channel_fetch(App& app, const Invoke& invoke) {
  auto id = invoke.arg("id");
  if (!id) return invoke.reject(id.error().message);
  auto index = invoke.arg("index");
  if (!index) return invoke.reject(index.error().message);
  // A non-numeric id or index gets the same answer as a message that is missing.
  if (!id->is_number_unsigned() || !index->is_number_unsigned()) {
    return invoke.reject("channel message not found");
  }
  auto message = app.bridge().channel_stash().take(id->get<std::uint64_t>(),
                                                   index->get<std::uint64_t>());
  // Also covers a message already taken or trimmed from the stash.
  if (!message) return invoke.reject("channel message not found");
  invoke.resolve(std::move(*message));
}

}  // namespace veltor::framework
