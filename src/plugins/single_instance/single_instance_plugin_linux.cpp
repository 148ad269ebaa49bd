#include "plugins/single_instance/single_instance_plugin.hpp"

#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>

#include "framework/app.hpp"
#include "platform/process_end.hpp"
#include "platform/process_info.hpp"
#include "platform/linux/single_instance.hpp"
#include "plugins/single_instance/second_instance_message.hpp"

namespace veltor {

namespace {

using Clock = std::chrono::steady_clock;
using platform::InstanceConnection;

// A second copy waits for its answer on its own side as well; these bound what a client that
// stays silent can hold here.
constexpr auto kMessageDeadline = std::chrono::seconds(5);
constexpr std::size_t kMaxPending = 64;

struct Pending {
  explicit Pending(InstanceConnection c) : connection(std::move(c)) {}
  InstanceConnection connection;
  Clock::time_point accepted = Clock::now();
};

class SingleInstancePlugin : public framework::Plugin {
 public:
  explicit SingleInstancePlugin(SecondInstanceCallback callback)
      : callback_(std::move(callback)) {}

  std::string_view name() const override { return "single-instance"; }

  Result<void> initialize(framework::App& app, const Json&) override {
    const std::string message = encode_second_instance_message(
        platform::working_directory(), platform::process_arguments());
    auto claim = platform::claim_single_instance(app.context().identifier, message,
                                                 platform::GuardLocation::from_environment());
    if (!claim) return claim.error();
    if (std::holds_alternative<platform::Forwarded>(*claim)) {
      // The running copy has the start; nothing of this copy exists yet, so end right here.
      platform::end_process(0);
    }
    listener_.emplace(std::get<platform::InstanceListener>(std::move(*claim)));
    app.engine().watch_fd(listener_->fd(), [this, &app] { return on_arrival(app); });
    return {};
  }

  void on_exit() override {
    if (listener_) listener_->close();
  }

 private:
  bool on_arrival(framework::App& app) {
    if (!listener_ || !listener_->is_open()) return false;
    drop_overdue();
    for (auto& connection : listener_->accept_pending()) {
      auto pending = std::make_shared<Pending>(std::move(connection));
      // A burst of starts arrives with the messages already in: handle those at once, so
      // only clients that really wait count against the bound below.
      if (!on_readable(app, pending)) continue;
      pending_.push_back(pending);
      const int fd = pending->connection.fd();
      app.engine().watch_fd(fd, [this, &app, pending] { return on_readable(app, pending); });
    }
    while (pending_.size() > kMaxPending) {
      pending_.front()->connection.abandon();
      pending_.pop_front();
    }
    return true;
  }

  bool on_readable(framework::App& app, const std::shared_ptr<Pending>& pending) {
    const auto status = pending->connection.read_available();
    if (status == InstanceConnection::Status::Pending) return true;
    forget(pending);
    if (status == InstanceConnection::Status::Complete) {
      auto message = decode_second_instance_message(pending->connection.message());
      if (callback_) callback_(app, std::move(message.args), std::move(message.cwd));
      // Only now: the second copy waits for this to know its start was handled.
      pending->connection.answer();
    }
    pending->connection.close();
    return false;
  }

  // Ends the reads of clients that stayed silent too long; their watch then sees end of
  // stream and closes them.
  void drop_overdue() {
    const auto now = Clock::now();
    while (!pending_.empty() && now - pending_.front()->accepted > kMessageDeadline) {
      pending_.front()->connection.abandon();
      pending_.pop_front();
    }
  }

  void forget(const std::shared_ptr<Pending>& pending) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (*it == pending) {
        pending_.erase(it);
        return;
      }
    }
  }

  SecondInstanceCallback callback_;
  std::optional<platform::InstanceListener> listener_;
  std::deque<std::shared_ptr<Pending>> pending_;
};

}  // namespace

std::unique_ptr<framework::Plugin> make_single_instance_plugin(
    SecondInstanceCallback on_second_instance) {
  return std::make_unique<SingleInstancePlugin>(std::move(on_second_instance));
}

}  // namespace veltor
