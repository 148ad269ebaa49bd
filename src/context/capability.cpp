/*
 * Declares the permission vocabulary of the core modules and plug-ins, plus the single grant given
 * to window "main", and resolves that grant into a read-only authority. permission_manifests
 * supplies each manifest's commands and default set, filling an empty default set with one allow
 * permission per command. main_window_grant names the window pattern and the permissions.
 * build_window_authority passes both to resolve_grant and wraps the result, so any unknown or
 * malformed permission in the grant makes it fail rather than be dropped.
 */
#include "context/capability.hpp"

#include "framework/acl.hpp"

namespace veltor {

namespace {

using framework::acl::Grant;
using framework::acl::Manifest;

// Each manifest lists its module's commands; its "default" set names what a plain grant of the
// module gives. A set left empty here means "every allow permission of the module".
std::vector<Manifest> permission_manifests() {
  // Manifest names must match the prefixes used in the grant and inside the "core" set exactly,
  // since resolution looks manifests up by full name. The "core" manifest lists no commands and
  // only carries the set that "core:default" expands to.
  std::vector<Manifest> manifests = {
      {"core", {},
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app", {"name", "version", "framework_version"}, {}},
      {"core:event", {"emit", "emit_to", "listen", "unlisten"}, {}},
      {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
      {"core:menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
        "set_checked", "set_enabled", "set_icon", "set_text", "text"},
       {}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"},
       {}},
      {"core:resources", {"close"}, {}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"},
       {}},
      {"core:webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}, {}},
      // The window's queries and the title bar's double click are granted by default; what
      // changes the window (close, hide, resize, maximise, ...) needs its own grant.
      {"core:window",
       {"available_monitors", "close", "current_monitor", "cursor_position", "get_all_windows",
        "hide", "inner_position", "inner_size", "internal_toggle_maximize", "is_closable",
        "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
        "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
        "maximize", "minimize", "monitor_from_point", "outer_position", "outer_size",
        "primary_monitor", "scale_factor", "set_focus", "set_size", "show", "start_dragging",
        "theme", "title", "toggle_maximize", "unmaximize", "unminimize"},
       {"allow-available-monitors", "allow-current-monitor", "allow-cursor-position",
        "allow-get-all-windows", "allow-inner-position", "allow-inner-size",
        "allow-internal-toggle-maximize", "allow-is-closable", "allow-is-decorated",
        "allow-is-enabled", "allow-is-focused", "allow-is-fullscreen", "allow-is-maximizable",
        "allow-is-maximized", "allow-is-minimizable", "allow-is-minimized", "allow-is-resizable",
        "allow-is-visible", "allow-monitor-from-point", "allow-outer-position",
        "allow-outer-size", "allow-primary-monitor", "allow-scale-factor", "allow-theme",
        "allow-title"}},
      {"autostart", {"disable", "enable", "is_enabled"}, {}},
      {"log", {"log"}, {}},
      {"process", {"exit", "restart"}, {}},
      {"shell", {"open"}, {}},
      {"store",
       {"clear", "create_store", "delete", "entries", "get", "has", "keys", "length", "load",
        "reset", "save", "set", "values"},
       {}},
      {"updater", {"check", "download", "download_and_install", "install"}, {}},
  };
  for (auto& manifest : manifests) {
    // Skipped: manifests with an explicit default set, such as "core:window", and manifests
    // without commands, such as "core", whose set would otherwise stay empty.
    if (!manifest.default_set.empty() || manifest.commands.empty()) continue;
    for (const auto& command : manifest.commands) {
      std::string id = "allow-" + command;
      // Permission names use hyphens where commands use underscores: "download_and_install"
      // becomes "allow-download-and-install", which resolve_grant maps back to the command.
      for (auto& c : id) c = c == '_' ? '-' : c;
      manifest.default_set.push_back(std::move(id));
    }
  }
  return manifests;
}

// The grant of window "main", local pages only.
const Grant& main_window_grant() {
  // Built once, on the first call. The pattern "main" has no wildcards, so it matches that window
  // label only.
  static const Grant grant{
      {"main"},
      {"core:default", "core:window:allow-close", "core:window:allow-hide",
       "core:window:allow-minimize", "core:window:allow-set-size",
       "core:window:allow-start-dragging", "autostart:default", "process:default",
       "shell:default", "store:default", "updater:default"}};
  return grant;
}

}  // namespace

Result<std::shared_ptr<const framework::acl::Authority>> build_window_authority() {
  // Fresh manifests are built on each call; a failure from resolve_grant, such as a permission its
  // manifest does not define, is passed on unchanged.
  auto resolved = framework::acl::resolve_grant(permission_manifests(), main_window_grant());
  if (!resolved) return resolved.error();
  // Handed out as a pointer to const, so holders cannot change the resolved command maps after
  // construction.
  return std::shared_ptr<const framework::acl::Authority>(
      std::make_shared<framework::acl::Authority>(std::move(*resolved)));
}

}  // namespace veltor
