/*
 * Reads a call's named arguments out of its JSON body and turns each absence or mismatch into an
 * error worded "invalid args `key` for command `cmd`: ...". `string_arg` and `resource_id_arg`
 * both go through `arg`, so a bytes body or a missing key fails the same way for every accessor.
 */
#include "framework/invoke.hpp"

namespace veltor::framework {

namespace {

Error invalid_args(std::string_view key, const std::string& command, const std::string& text) {
  std::string message = "invalid args `";
  message.append(key).append("` for command `").append(command).append("`: ").append(text);
  return fail(std::move(message));
}

}  // namespace

Result<Json> Invoke::arg(std::string_view key) const {
  // A bytes payload has no keys at all, so every lookup on it fails.
  if (std::holds_alternative<Bytes>(body_)) {
    return invalid_args(key, command_,
                        "command " + command_ + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
  }
  const Json& args = std::get<Json>(body_);
  // A body that is not an object (an array, a number, null) counts as having no keys and falls
  // through to the missing-key error.
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) return *it;
  }
  return invalid_args(key, command_,
                      "command " + command_ + " missing required key " + std::string(key));
}

Result<std::string> Invoke::string_arg(std::string_view key) const {
  auto value = arg(key);
  if (!value) return value.error();
  try {
    return value->get<std::string>();
  } catch (const Json::exception& e) {
    // The JSON reader's own description of the mismatch.
    return invalid_args(key, command_, e.what());
  }
}

Result<ResourceId> Invoke::resource_id_arg(std::string_view key) const {
  auto value = arg(key);
  if (!value) return value.error();
  if (auto id = as_resource_id(*value)) return *id;
  return invalid_args(key, command_,
                      std::string("expected a resource id, got ") + value->type_name());
}

}  // namespace veltor::framework
