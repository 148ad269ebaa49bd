#pragma once
// One call of a page script into the native side, and its one answer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "framework/resource_table.hpp"

namespace veltor::framework {

class App;

// Answers a call exactly once, from any thread: the answer is carried to the main thread
// before it reaches the page. Later answers are ignored.
class Reply {
 public:
  using Deliver = std::function<void(bool ok, Json value)>;
  explicit Reply(Deliver deliver) : deliver_(std::move(deliver)) {}
  void resolve(Json value) { finish(true, std::move(value)); }
  // The page's promise fails with `error` itself (a JSON string for every error of ours).
  void reject(Json error) { finish(false, std::move(error)); }
  bool answered() const { return answered_.load(); }

 private:
  void finish(bool ok, Json value) {
    if (answered_.exchange(true)) return;
    deliver_(ok, std::move(value));
  }
  Deliver deliver_;
  std::atomic<bool> answered_{false};
};

using Bytes = std::vector<std::uint8_t>;

class Invoke {
 public:
  Invoke(App& app, std::string command, std::variant<Json, Bytes> body,
         std::shared_ptr<Reply> reply, std::string window_label = "main")
      : app_(&app),
        command_(std::move(command)),
        body_(std::move(body)),
        reply_(std::move(reply)),
        window_label_(std::move(window_label)) {}

  App& app() const { return *app_; }
  const std::string& command() const { return command_; }
  const std::variant<Json, Bytes>& body() const { return body_; }
  const std::string& window_label() const { return window_label_; }
  const std::shared_ptr<Reply>& reply() const { return reply_; }

  // The argument `key`, with the framework's extraction errors, already wrapped as
  // "invalid args `key` for command `cmd`: ...". `arg` takes any JSON value (null included).
  Result<Json> arg(std::string_view key) const;
  Result<std::string> string_arg(std::string_view key) const;
  // A resource id; a wrong value is named by its JSON type, whatever the page sent.
  Result<ResourceId> resource_id_arg(std::string_view key) const;

  void resolve(Json value) const { reply_->resolve(std::move(value)); }
  void reject(Json error) const { reply_->reject(std::move(error)); }

 private:
  App* app_;
  std::string command_;
  std::variant<Json, Bytes> body_;
  std::shared_ptr<Reply> reply_;
  std::string window_label_;
};

// The application's command handler: true when it owns the call (and answers it).
using InvokeHandler = std::function<bool(Invoke&)>;

}  // namespace veltor::framework
