/*
 * Serves the page's window commands from a name-to-callback table built once in `commands()`.
 * `invoke` looks the command up, picks the target window from a string `label` argument or else
 * the calling window, runs the callback and hands its `Result<Json>` to `answer`. Actions turn
 * their `Result<void>` into null or an error through `done`; queries return the window's live
 * state as JSON. The closable, maximizable, minimizable and fullscreen queries read the context's
 * window configuration instead of the live window.
 */
#include "framework/modules/window_module.hpp"

#include <cmath>
#include <functional>
#include <map>

#include "framework/app.hpp"
#include "framework/modules/answer.hpp"

namespace veltor::framework::modules {

namespace {

Json size_json(PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }
Json position_json(PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }
Json monitor_json(const std::optional<Monitor>& m) {
  // An unknown monitor becomes JSON null, so the page sees null rather than an error.
  if (!m) return nullptr;
  return {{"name", m->name},
          {"size", size_json(m->size)},
          {"position", position_json(m->position)},
          {"scaleFactor", m->scale_factor}};
}

// Success carries no value: the page's promise resolves with null, and a failure passes its error
// through unchanged.
Result<Json> done(Result<void> result) {
  if (!result) return result.error();
  return Json(nullptr);
}

// Linear search over the configured windows; the first label match wins, and null means no
// configured entry has this label, which callers treat as the default configuration.
const WindowConfig* config_of(App& app, const std::string& label) {
  for (const auto& config : app.context().windows) {
    if (config.label == label) return &config;
  }
  return nullptr;
}

// Only `set_size` uses this, hence its name in the messages. For example {width: 800, height: 600}
// passes, while a width of 0.5, NaN, infinity or 200000 fails the range check below.
Result<LogicalSize> size_arg(const Invoke& invoke) {
  auto value = invoke.arg("value");
  if (!value) return value.error();
  const Json& v = *value;
  if (!v.is_object() || !v.contains("width") || !v.contains("height") ||
      !v["width"].is_number() || !v["height"].is_number()) {
    return fail("invalid args `value` for command `set_size`: expected {width, height}");
  }
  // `get<double>` also reads integer JSON numbers, so whole sizes need no decimal point.
  double width = v["width"].get<double>(), height = v["height"].get<double>();
  if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 ||
      width > 100000 || height > 100000) {
    return fail("invalid args `value` for command `set_size`: size out of range");
  }
  return LogicalSize{width, height};
}

using Command = std::function<Result<Json>(App&, Window&, const Invoke&)>;

// These follow the window's configuration: nothing changes them while the program runs.
Command config_flag(bool WindowConfig::*flag) {
  // The member pointer is captured, so one helper serves every config flag; without a config entry
  // the answer is the flag's default in a default-built `WindowConfig`.
  return [flag](App& app, Window& w, const Invoke&) -> Result<Json> {
    const WindowConfig* config = config_of(app, w.label());
    return Json(config ? config->*flag : WindowConfig{}.*flag);
  };
}

const std::map<std::string_view, Command>& commands() {
  // A function-local static: built once on first use, with initialisation that C++ makes
  // thread-safe; the `string_view` keys point at string literals, so they stay valid for the
  // program's life.
  static const std::map<std::string_view, Command> table = {
      // Changing the window.
      {"close", [](App&, Window& w, const Invoke&) { return done(w.close()); }},
      {"hide",
       [](App& app, Window& w, const Invoke&) {
         // A window hidden with no tray icon to bring it back would be lost for good.
         return done(app.tray_shown() ? w.hide() : w.minimize());
       }},
      {"show", [](App&, Window& w, const Invoke&) { return done(w.show()); }},
      {"set_focus", [](App&, Window& w, const Invoke&) { return done(w.set_focus()); }},
      {"minimize", [](App&, Window& w, const Invoke&) { return done(w.minimize()); }},
      {"unminimize", [](App&, Window& w, const Invoke&) { return done(w.unminimize()); }},
      {"maximize", [](App&, Window& w, const Invoke&) { return done(w.maximize()); }},
      {"unmaximize", [](App&, Window& w, const Invoke&) { return done(w.unmaximize()); }},
      {"toggle_maximize", [](App&, Window& w, const Invoke&) { return done(w.toggle_maximize()); }},
      {"internal_toggle_maximize",
       [](App& app, Window& w, const Invoke&) -> Result<Json> {
         // The title bar's double click: a window of fixed size stays as it is.
         const WindowConfig* config = config_of(app, w.label());
         // Answers null, not an error, so the page's double click quietly does nothing on a fixed
         // or non-maximizable window.
         if (!w.is_resizable() || (config && !config->maximizable)) return Json(nullptr);
         return done(w.toggle_maximize());
       }},
      {"set_size",
       [](App&, Window& w, const Invoke& invoke) -> Result<Json> {
         // A bad or missing `value` rejects the call before the window is touched.
         auto size = size_arg(invoke);
         if (!size) return size.error();
         return done(w.set_size(*size));
       }},
      {"start_dragging", [](App&, Window& w, const Invoke&) { return done(w.start_dragging()); }},
      // Queries.
      {"is_visible", [](App&, Window& w, const Invoke&) { return Result<Json>(w.is_visible()); }},
      {"is_minimized",
       [](App&, Window& w, const Invoke&) { return Result<Json>(w.is_minimized()); }},
      {"is_maximized",
       [](App&, Window& w, const Invoke&) { return Result<Json>(w.is_maximized()); }},
      {"is_focused", [](App&, Window& w, const Invoke&) { return Result<Json>(w.is_focused()); }},
      {"is_decorated",
       [](App&, Window& w, const Invoke&) { return Result<Json>(w.is_decorated()); }},
      {"is_resizable",
       [](App&, Window& w, const Invoke&) { return Result<Json>(w.is_resizable()); }},
      {"is_enabled", [](App&, Window& w, const Invoke&) { return Result<Json>(w.is_enabled()); }},
      {"is_closable", config_flag(&WindowConfig::closable)},
      {"is_maximizable", config_flag(&WindowConfig::maximizable)},
      {"is_minimizable", config_flag(&WindowConfig::minimizable)},
      {"is_fullscreen", config_flag(&WindowConfig::fullscreen)},
      {"scale_factor",
       [](App&, Window& w, const Invoke&) { return Result<Json>(w.scale_factor()); }},
      {"inner_size",
       [](App&, Window& w, const Invoke&) { return Result<Json>(size_json(w.inner_size())); }},
      {"outer_size",
       [](App&, Window& w, const Invoke&) { return Result<Json>(size_json(w.outer_size())); }},
      {"inner_position",
       [](App&, Window& w, const Invoke&) {
         return Result<Json>(position_json(w.inner_position()));
       }},
      {"outer_position",
       [](App&, Window& w, const Invoke&) {
         return Result<Json>(position_json(w.outer_position()));
       }},
      {"title", [](App&, Window& w, const Invoke&) { return Result<Json>(w.title()); }},
      {"theme", [](App&, Window& w, const Invoke&) { return Result<Json>(w.theme()); }},
      {"get_all_windows",
       [](App& app, Window&, const Invoke&) {
         // Lists only configured labels whose window exists right now, in configuration order;
         // windows without a config entry are not listed.
         Json labels = Json::array();
         for (const auto& config : app.context().windows) {
           if (app.get_window(config.label)) labels.push_back(config.label);
         }
         return Result<Json>(std::move(labels));
       }},
      {"available_monitors",
       [](App&, Window& w, const Invoke&) {
         Json list = Json::array();
         for (const auto& m : w.available_monitors()) list.push_back(monitor_json(m));
         return Result<Json>(std::move(list));
       }},
      {"current_monitor",
       [](App&, Window& w, const Invoke&) { return Result<Json>(monitor_json(w.current_monitor())); }},
      {"primary_monitor",
       [](App&, Window& w, const Invoke&) { return Result<Json>(monitor_json(w.primary_monitor())); }},
      {"monitor_from_point",
       [](App&, Window& w, const Invoke& invoke) -> Result<Json> {
         // A missing argument's error is returned as is; the type check comes after both are
         // present.
         auto x = invoke.arg("x");
         if (!x) return x.error();
         auto y = invoke.arg("y");
         if (!y) return y.error();
         if (!x->is_number() || !y->is_number()) {
           return fail("invalid args for command `monitor_from_point`: x and y must be numbers");
         }
         double px = x->get<double>(), py = y->get<double>();
         // Containment is half-open, so a monitor at x 0 with width 1920 holds x 1919.5 but not
         // 1920, which belongs to a neighbour there; where monitors overlap, the first in the list
         // wins.
         for (const auto& m : w.available_monitors()) {
           if (px >= m.position.x && px < m.position.x + m.size.width && py >= m.position.y &&
               py < m.position.y + m.size.height) {
             return monitor_json(m);
           }
         }
         // Also the answer when the window knows no monitors, as the default `available_monitors`
         // returns none.
         return Json(nullptr);
       }},
      {"cursor_position",
       [](App&, Window& w, const Invoke&) -> Result<Json> {
         // The default `cursor_position` fails, so on such windows the call is rejected with that
         // error.
         auto p = w.cursor_position();
         if (!p) return p.error();
         return position_json(*p);
       }},
  };
  return table;
}

}  // namespace

bool WindowModule::invoke(std::string_view command, Invoke& invoke) {
  // The command is looked up before the window, so an unknown command returns false (the
  // framework's "not found" answer) and never "window not found".
  auto it = commands().find(command);
  if (it == commands().end()) return false;
  std::string label = invoke.window_label();
  // The body may not be JSON at all; a missing or non-string `label` leaves the calling window as
  // the target.
  if (const auto* args = std::get_if<Json>(&invoke.body());
      args && args->is_object() && args->contains("label") && (*args)["label"].is_string()) {
    label = (*args)["label"].get<std::string>();
  }
  Window* window = invoke.app().get_window(label);
  if (!window) {
    // True even here: the command exists, and the call has been answered.
    invoke.reject("window not found");
    return true;
  }
  answer(invoke, it->second(invoke.app(), *window, invoke));
  return true;
}

}  // namespace veltor::framework::modules
