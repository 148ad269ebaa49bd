/*
 * Routes the page's store commands to the process-wide stores and forwards every store change to
 * the page as an event. initialize keeps the app and registers one change listener. invoke looks
 * the command up, turns the call's rid into a store through the app's resource table, and hands
 * that store to one handler. Handlers answer at once from the in-memory map, except load and save,
 * which move to the worker pool.
 */
#include "plugins/store/store_plugin.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/json_parse.hpp"
#include "framework/app.hpp"
#include "framework/spawn_call.hpp"
#include "platform/data_dir.hpp"

namespace veltor {

namespace {

// The deepest value the store takes: the file's object around it is one level more, and the
// next start must read the file back.
constexpr int kMaxValueDepth = kJsonMaxDepth - 1;

// E.g. key "value" for command "set" gives "invalid args `value` for command `set`: " followed by
// the reason.
std::string invalid_arg(const framework::Invoke& invoke, std::string_view key,
                        std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + invoke.command() +
         "`: " + std::string(why);
}

// Runs a file operation on the worker pool; the call is answered whatever happens there.
void answer_from_pool(const framework::Invoke& invoke, std::function<Result<void>()> operation) {
  // The task owns the operation, and whatever it captured, until it has run; a failed Result
  // becomes the rejection text, and success answers null.
  framework::spawn_call(invoke, [operation = std::move(operation)](const framework::Invoke& call) {
    auto result = operation();
    if (result) {
      call.resolve(nullptr);
    } else {
      call.reject(result.error().message);
    }
  });
}

}  // namespace

StorePlugin::~StorePlugin() {
  // Ids start at 1, so 0 means no listener was registered; remove waits for a running call, so the
  // listener's reference to the app is not used after this.
  if (listener_id_ != 0) StoreRegistry::process().listeners().remove(listener_id_);
}

Result<void> StorePlugin::initialize(framework::App& app, const Json& config) {
  (void)config;
  app_ = &app;
  // The listener is process-wide and hears changes to every open store; it holds the app by
  // reference, which stays valid only while the listener is registered.
  listener_id_ = StoreRegistry::process().listeners().add([&app](const StoreChange& change) {
    app.emit("store://change",
             {{"path", change.path}, {"key", change.key}, {"value", change.value}});
  });
  return {};
}

bool StorePlugin::invoke(std::string_view command, framework::Invoke& invoke) {
  // Built once, on first use; "delete" maps to remove and "reset" to clear, so each pair behaves
  // alike.
  static const std::map<std::string_view, Handler> handlers = {
      {"get", &StorePlugin::get},         {"set", &StorePlugin::set},
      {"has", &StorePlugin::has},         {"delete", &StorePlugin::remove},
      {"clear", &StorePlugin::clear},     {"reset", &StorePlugin::clear},
      {"keys", &StorePlugin::keys},       {"values", &StorePlugin::values},
      {"entries", &StorePlugin::entries}, {"length", &StorePlugin::length},
      {"load", &StorePlugin::load},       {"save", &StorePlugin::save},
  };
  const bool create = command == "create_store";
  auto it = handlers.find(command);
  // create_store needs no rid and has no handler entry; any other unknown command returns false,
  // telling the caller it is not this plug-in's.
  if (!create && it == handlers.end()) return false;
  if (app_ == nullptr) {
    invoke.reject("the store plug-in is not initialised");
  } else if (create) {
    create_store(invoke);
  } else if (auto store = resolve_rid(invoke)) {
    (this->*(it->second))(invoke, store);
  }
  return true;
}

void StorePlugin::create_store(framework::Invoke& invoke) {
  auto path = invoke.string_arg("path");
  if (!path) return invoke.reject(path.error().message);
  // Checked here because the registry still opens a store for an invalid path, one whose saves
  // fail; the page gets a rejection instead.
  if (auto checked = check_store_path(*path); !checked) {
    return invoke.reject(checked.error().message);
  }
  invoke.resolve(app_->resources().add(name(), open_store(*app_, *path)));
}

std::shared_ptr<Store> StorePlugin::resolve_rid(framework::Invoke& invoke) {
  auto id = invoke.resource_id_arg("rid");
  if (!id) {
    invoke.reject(id.error().message);
    return nullptr;
  }
  // A null store means the id gives no store; the call is rejected here, and the null keeps invoke
  // from calling a handler.
  auto store = app_->resources().get<Store>(*id, name());
  if (!store) invoke.reject("no store has the resource id " + std::to_string(*id));
  return store;
}

void StorePlugin::get(framework::Invoke& invoke, const std::shared_ptr<Store>& store) {
  auto key = invoke.string_arg("key");
  if (!key) return invoke.reject(key.error().message);
  // An absent key and a key holding null both answer null.
  invoke.resolve(store->get(*key).value_or(nullptr));
}

void StorePlugin::set(framework::Invoke& invoke, const std::shared_ptr<Store>& store) {
  auto key = invoke.string_arg("key");
  if (!key) return invoke.reject(key.error().message);
  auto value = invoke.arg("value");
  if (!value) return invoke.reject(value.error().message);
  // Refused now so that a save never writes a file the next start cannot read back: the file's
  // object adds one level, so a value of kMaxValueDepth levels reaches kJsonMaxDepth.
  if (json_depth(*value) > kMaxValueDepth) {
    return invoke.reject(invalid_arg(
        invoke, "value", "nested deeper than " + std::to_string(kMaxValueDepth) + " levels"));
  }
  store->set(std::move(*key), std::move(*value));
  invoke.resolve(nullptr);
}

void StorePlugin::has(framework::Invoke& invoke, const std::shared_ptr<Store>& store) {
  auto key = invoke.string_arg("key");
  if (!key) return invoke.reject(key.error().message);
  invoke.resolve(store->has(*key));
}

void StorePlugin::remove(framework::Invoke& invoke, const std::shared_ptr<Store>& store) {
  auto key = invoke.string_arg("key");
  if (!key) return invoke.reject(key.error().message);
  invoke.resolve(store->remove(*key));
}

void StorePlugin::clear(framework::Invoke& invoke, const std::shared_ptr<Store>& store) {
  store->clear();
  invoke.resolve(nullptr);
}

void StorePlugin::keys(framework::Invoke& invoke, const std::shared_ptr<Store>& store) {
  invoke.resolve(store->keys());
}

void StorePlugin::values(framework::Invoke& invoke, const std::shared_ptr<Store>& store) {
  invoke.resolve(store->values());
}

void StorePlugin::entries(framework::Invoke& invoke, const std::shared_ptr<Store>& store) {
  Json out = Json::array();
  for (auto& [key, value] : store->entries())
    out.push_back(Json::array({std::move(key), std::move(value)}));
  invoke.resolve(std::move(out));
}

void StorePlugin::length(framework::Invoke& invoke, const std::shared_ptr<Store>& store) {
  invoke.resolve(store->length());
}

// The file work leaves the main thread; the store travels with the task.
void StorePlugin::load(framework::Invoke& invoke, const std::shared_ptr<Store>& store) {
  // The lambda copies the shared pointer, so the store stays alive until the task ends, even if
  // the handle is closed first.
  answer_from_pool(invoke, [store] { return store->reload(); });
}

void StorePlugin::save(framework::Invoke& invoke, const std::shared_ptr<Store>& store) {
  answer_from_pool(invoke, [store] { return store->save(); });
}

std::unique_ptr<StorePlugin> make_store_plugin() { return std::make_unique<StorePlugin>(); }

std::shared_ptr<Store> open_store(framework::App& app, std::string_view path) {
  // A data folder that cannot be found is passed on as an error; the registry still returns a
  // store that works in memory.
  return StoreRegistry::process().open(path, platform::data_dir(app.context().identifier));
}

}  // namespace veltor
