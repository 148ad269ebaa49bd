#pragma once
// The store plug-in: the page's store commands, "plugin:store|<command>", over the
// process-wide stores, and the page's "store://change" event.
//
// Arguments (one object, named):
//   create_store  { path }               -> resource id (number): a handle on the store, an
//                                           entry of the application's resource table until
//                                           "plugin:resources|close" lets it go
//   get           { rid, key }           -> the value, or null when the key is absent
//   set           { rid, key, value }    -> null; the map only, the file changes on save
//   has           { rid, key }           -> boolean
//   delete        { rid, key }           -> boolean: whether the key was there
//   clear, reset  { rid }                -> null; every key removed (no defaults exist)
//   keys          { rid }                -> [key, ...]
//   values        { rid }                -> [value, ...]
//   entries       { rid }                -> [[key, value], ...]
//   length        { rid }                -> number of keys
//   load          { rid }                -> null; the map replaced by the file's members
//   save          { rid }                -> null; the whole map written to the file
// `path` is relative to the data folder ("store.bin"). Errors are JSON strings. save and
// load run on the worker pool; the others answer at once.
//
// Event "store://change" with { path, key, value } after every set, and with value null for
// each key that delete, clear or reset removed.
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "framework/plugin.hpp"
#include "plugins/store/store.hpp"
#include "plugins/store/store_registry.hpp"

namespace veltor {

class StorePlugin : public framework::Plugin {
 public:
  StorePlugin() = default;
  ~StorePlugin() override;

  std::string_view name() const override { return "store"; }
  Result<void> initialize(framework::App& app, const Json& config) override;
  bool invoke(std::string_view command, framework::Invoke& invoke) override;

 private:
  using Handler = void (StorePlugin::*)(framework::Invoke&, const std::shared_ptr<Store>&);

  void create_store(framework::Invoke& invoke);
  void get(framework::Invoke& invoke, const std::shared_ptr<Store>& store);
  void set(framework::Invoke& invoke, const std::shared_ptr<Store>& store);
  void has(framework::Invoke& invoke, const std::shared_ptr<Store>& store);
  void remove(framework::Invoke& invoke, const std::shared_ptr<Store>& store);
  void clear(framework::Invoke& invoke, const std::shared_ptr<Store>& store);
  void keys(framework::Invoke& invoke, const std::shared_ptr<Store>& store);
  void values(framework::Invoke& invoke, const std::shared_ptr<Store>& store);
  void entries(framework::Invoke& invoke, const std::shared_ptr<Store>& store);
  void length(framework::Invoke& invoke, const std::shared_ptr<Store>& store);
  void load(framework::Invoke& invoke, const std::shared_ptr<Store>& store);
  void save(framework::Invoke& invoke, const std::shared_ptr<Store>& store);

  // The store behind the call's `rid`, or null after rejecting the call.
  std::shared_ptr<Store> resolve_rid(framework::Invoke& invoke);

  framework::App* app_ = nullptr;
  std::uint64_t listener_id_ = 0;
};

std::unique_ptr<StorePlugin> make_store_plugin();

// The backend's way in: the store `path` of this application (its identifier names the data
// folder), the same map the page's create_store reaches. Never fails: without a data folder
// the store works in memory and its saves fail.
std::shared_ptr<Store> open_store(framework::App& app, std::string_view path);

}  // namespace veltor
