#include "plugins/single_instance/single_instance_plugin.hpp"

#include <memory>

#include "framework/app.hpp"
#include "platform/linux/instance_server.hpp"
#include "platform/linux/single_instance.hpp"
#include "platform/process_end.hpp"
#include "platform/process_info.hpp"
#include "plugins/single_instance/second_instance_message.hpp"

namespace veltor {

namespace {

using platform::InstanceConnection;

// The guard's own thread reads the second copies' messages; each is handled on the main
// thread, and its sender waits until the callback has run there. A copy that has begun to end
// answers no start: the sender then waits for it to end and becomes the running copy itself.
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
    auto server = platform::InstanceServer::start(
        std::get<platform::InstanceListener>(std::move(*claim)),
        [this, &app](InstanceConnection connection) { hand_over(app, std::move(connection)); });
    if (!server) return server.error();
    server_ = std::move(*server);
    return {};
  }

  void on_exit_begun() override { stop_answering(); }
  void on_exit() override { stop_answering(); }

 private:
  // Main thread. The lock stays held until the process ends, so no new first copy starts while
  // this one is still winding down.
  void stop_answering() {
    ending_ = true;
    if (server_) server_->stop();
  }

  // On the server's thread.
  void hand_over(framework::App& app, InstanceConnection connection) {
    auto start = std::make_shared<InstanceConnection>(std::move(connection));
    app.engine().post([this, &app, start] {
      // Taken in before this copy began to end: an answer now would tell the second copy that
      // a copy runs, so it is let go unanswered and tries again.
      if (ending_) return start->close();
      auto message = decode_second_instance_message(start->message());
      if (callback_) callback_(app, std::move(message.args), std::move(message.cwd));
      // Only now: the second copy waits for this to know its start was handled.
      start->answer();
      start->close();
    });
  }

  SecondInstanceCallback callback_;
  bool ending_ = false;  // main thread only
  // Declared last: its thread is stopped before anything it reaches goes.
  std::unique_ptr<platform::InstanceServer> server_;
};

}  // namespace

std::unique_ptr<framework::Plugin> make_single_instance_plugin(
    SecondInstanceCallback on_second_instance) {
  return std::make_unique<SingleInstancePlugin>(std::move(on_second_instance));
}

}  // namespace veltor
