/*
 * Implements the App object, which owns the context, the engine, a worker pool and the page
 * bridge. It forwards window lookup, exit requests and event emission to the engine and the
 * bridge. Modules are kept in insertion order and looked up by name.
 */
#include "framework/app.hpp"

#include <thread>

#include "framework/bridge.hpp"
#include "platform/executable.hpp"

namespace veltor::framework {

namespace {
std::size_t worker_count(std::size_t asked) {
  if (asked != 0) return asked;
  // Zero asks for automatic sizing; hardware_concurrency may report 0, so at least two workers are
  // used.
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}
}  // namespace

App::App(Context context, std::unique_ptr<Engine> engine, Options options)
    : context_(std::move(context)),
      engine_(std::move(engine)),
      options_(std::move(options)),
      runtime_(std::make_unique<WorkerPool>(worker_count(options_.min_workers))),
      bridge_(std::make_unique<Bridge>(*this)) {}

App::~App() = default;

Result<std::filesystem::path> App::resource_dir() const {
  if (options_.resource_dir) return *options_.resource_dir;
  return platform::executable_dir();
}

Window* App::get_window(std::string_view label) { return engine_->window(label); }

void App::exit(int code) { engine_->request_exit(code); }

void App::emit(std::string_view event, const Json& payload) { bridge_->emit_event(event, payload); }

void App::add_module(std::unique_ptr<Plugin> module) { modules_.push_back(std::move(module)); }

Plugin* App::module(std::string_view name) const {
  for (const auto& m : modules_) {
    // The first module added under a name wins, since add_module accepts duplicates; nullptr means
    // no module has that name.
    if (m->name() == name) return m.get();
  }
  return nullptr;
}

}  // namespace veltor::framework
