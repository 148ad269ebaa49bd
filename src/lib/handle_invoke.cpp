#include "lib/handle_invoke.hpp"

#include <string>
#include <string_view>

#include "checker/restart_discord.hpp"
#include "checker/start_checker.hpp"
#include "framework/app.hpp"
#include "framework/spawn_call.hpp"
#include "fucker/disable_method.hpp"
#include "fucker/fuck_discord.hpp"
#include "fucker/zapret_method.hpp"

namespace veltor {

namespace {

void answer_null(const framework::Invoke& invoke, const Result<void>& done) {
  if (done) {
    invoke.resolve(nullptr);
  } else {
    invoke.reject(done.error().message);
  }
}


}  // namespace

bool handle_invoke(framework::Invoke& invoke) {
  const std::string& name = invoke.command();
  framework::AppHandle handle = invoke.app();

  if (name == "disable_method") {
    answer_null(invoke, disable_method(handle));
  } else if (name == "restart_discord") {
    answer_null(invoke, restart_discord(handle));
  } else if (name == "zapret_method") {
    framework::spawn_call(invoke, [](const framework::Invoke& call) {
      answer_null(call, zapret_method(call.app()));
    });
  } else if (name == "start_checker") {
    framework::spawn_call(invoke, [](const framework::Invoke& call) {
      auto config = call.arg("configToCheck");
      if (!config) return call.reject(config.error().message);
      auto passed = start_checker(*config, call.app());
      if (!passed) return call.reject(passed.error().message);
      call.resolve(*passed);
    });
  } else if (name == "fuck_discord") {
    framework::spawn_call(invoke, [](const framework::Invoke& call) {
      framework::AppHandle handle = call.app();
      auto uuid = call.string_arg("uuid");
      if (!uuid) return call.reject(uuid.error().message);
      answer_null(call, fuck_discord(handle, *uuid));
    });
  } else {
    return false;
  }
  return true;
}

}  // namespace veltor
