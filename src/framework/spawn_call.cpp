/*
 * Runs the body on the worker pool with a copy of the call; an exception rejects that copy with
 * its text, or else with a generic failure.
 */
#include "framework/spawn_call.hpp"

#include <exception>
#include <string>

#include "framework/app.hpp"

namespace veltor::framework {

void spawn_call(const Invoke& invoke, std::function<void(const Invoke&)> body) {
  invoke.app().runtime().spawn([call = invoke, body = std::move(body)] {
    try {
      body(call);
    } catch (const std::exception& e) {
      call.reject(std::string(e.what()));
    } catch (...) {
      call.reject("command " + call.command() + " failed");
    }
  });
}

}  // namespace veltor::framework
