#include <optional>

#include "framework/app.hpp"
#include "platform/process_end.hpp"
#include "platform/process_info.hpp"
#include "platform/windows/instance_window.hpp"
#include "plugins/single_instance/second_instance_message.hpp"
#include "plugins/single_instance/single_instance_plugin.hpp"

namespace veltor {

namespace {

namespace win = platform::windows_detail;

// The guard's window belongs to the main thread, whose message loop is the event loop: each
// message reaches the callback there, and its sender waits until the callback has run.
class SingleInstancePlugin : public framework::Plugin {
 public:
  explicit SingleInstancePlugin(SecondInstanceCallback callback) : callback_(std::move(callback)) {}

  std::string_view name() const override { return "single-instance"; }

  Result<void> initialize(framework::App& app, const Json&) override {
    const std::string message = encode_second_instance_message(platform::working_directory(),
                                                               platform::process_arguments());
    auto claim = win::claim_instance_window(app.context().identifier, message,
                                            [this, &app](std::string bytes) {
                                              auto decoded = decode_second_instance_message(bytes);
                                              if (callback_) {
                                                callback_(app, std::move(decoded.args), std::move(decoded.cwd));
                                              }
                                            });
    if (!claim) return claim.error();
    if (std::holds_alternative<win::Forwarded>(*claim)) {
      // The running copy has the start; nothing of this copy exists yet, so end right here.
      platform::end_process(0);
    }
    guard_ = std::move(std::get<std::unique_ptr<win::InstanceWindow>>(*claim));
    return {};
  }

  void on_exit() override {
    if (guard_) guard_->close();
  }

 private:
  SecondInstanceCallback callback_;
  std::unique_ptr<win::InstanceWindow> guard_;
};

}  // namespace

std::unique_ptr<framework::Plugin> make_single_instance_plugin(SecondInstanceCallback on_second_instance) {
  return std::make_unique<SingleInstancePlugin>(std::move(on_second_instance));
}

}  // namespace veltor
