/*
 * A toplevel GTK window holds one WebKit view that loads the interface, keeps it on its origin and
 * carries its messages to the engine through the hooks. The constructor wires the content manager
 * (init scripts limited to the origin, the "veltor" message handler), the view settings and every
 * signal, then loads the start URI. Scripts queue in `pending_scripts_` until a load finishes, and
 * a crashed web process reloads within the CrashReloads bound. A close waits for a page round trip
 * or a timeout before GTK closes the window, and `destroy` marks the object so the getters and the
 * engine stop using the GTK window.
 */
#include "framework/linux/web_window.hpp"

#include <gdk/gdkx.h>

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace veltor::framework::gtk {

namespace {

// The page posts to window.webkit.messageHandlers.veltor; this name must match the detail in the
// signal connected below.
constexpr char kHandlerName[] = "veltor";
// How long a close waits for the page's round trip before it closes anyway (a hung page).
constexpr guint kCloseWaitMs = 3000;

bool same_origin(std::string_view uri, std::string_view origin) {
  if (uri.substr(0, origin.size()) != origin) return false;
  return uri.size() == origin.size() || uri[origin.size()] == '/';
}

}  // namespace

WebWindow::WebWindow(const WindowConfig& config, WebKitWebContext* context,
                     const std::vector<std::string>& init_scripts, const std::string& start_uri,
                     const std::string& origin, bool automation, WebWindowHooks hooks)
    : config_(config), start_uri_(start_uri), origin_(origin), hooks_(std::move(hooks)) {
  content_ = webkit_user_content_manager_new();
  // Init scripts are allowed only on URIs of the origin followed by any path, so a page of another
  // origin never gets them.
  std::string allow = origin_ + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  for (const auto& source : init_scripts) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }
  // With a reply handler, each page message arrives with a reply object that the engine answers
  // later; a null world name means the default script world.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandlerName,
                                                                         nullptr);
  // The signal detail "veltor" must equal kHandlerName, or messages never reach on_message.
  g_signal_connect(content_, "script-message-with-reply-received::veltor",
                   G_CALLBACK(on_message), this);

  // The view is created on the shared web context, so it uses the engine's scheme handler and
  // security settings.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content_,
                                       "is-controlled-by-automation", automation ? TRUE : FALSE,
                                       nullptr));
  // Our own reference: the view outlives a destroyed window until we let go of it.
  g_object_ref_sink(view_);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  // Developer tools are off, script cannot open windows on its own, and file URLs get no access to
  // other files.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  // The page's diagnostics (the update at start) are lines on standard output, as ours are.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The window is sunk as well, so `window_` stays a valid pointer after GTK destroys the window,
  // until the destructor drops it.
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), config_.title.c_str());
  gtk_window_set_decorated(GTK_WINDOW(window_), config_.decorations);
  gtk_window_set_resizable(GTK_WINDOW(window_), config_.resizable);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), config_.skip_taskbar);
  gtk_window_set_keep_above(GTK_WINDOW(window_), config_.always_on_top);
  gtk_window_set_keep_below(GTK_WINDOW(window_), config_.always_on_bottom);
  gtk_window_set_accept_focus(GTK_WINDOW(window_), TRUE);
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), config_.focus);
  if (config_.center) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  if (config_.transparent) {
    // A see-through window needs the RGBA visual and a web view that paints no background.
    GdkScreen* screen = gtk_widget_get_screen(window_);
    // The RGBA visual is used only when the screen offers one; a clear background colour makes the
    // view paint nothing behind the page.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(window_, visual);
    }
    gtk_widget_set_app_paintable(window_, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  // The size request gives the view its minimum content size, and the default size starts the
  // window at the same numbers.
  gtk_widget_set_size_request(GTK_WIDGET(view_), config_.width, config_.height);
  gtk_window_set_default_size(GTK_WINDOW(window_), config_.width, config_.height);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  // Presses are recorded, not consumed, so start_dragging can begin a move from the last one.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // `destroy` may come from the window manager or from finish_close; on_destroy records it so
  // nothing touches the dead window.
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  // The load starts before the window is shown, so a window created invisible still loads its
  // page.
  webkit_web_view_load_uri(view_, start_uri.c_str());
  gtk_widget_show(GTK_WIDGET(view_));
  if (config_.maximized) gtk_window_maximize(GTK_WINDOW(window_));
  if (config_.visible) gtk_widget_show(window_);
}

WebWindow::~WebWindow() {
  // A close still waiting must not come back to this object.
  if (close_wait_) g_source_remove(close_wait_);
  // Cancelling makes on_close_round_trip run later with a cancelled error, which it ignores, so
  // the freed object is never touched.
  if (close_round_trip_) {
    g_cancellable_cancel(close_round_trip_);
    g_object_unref(close_round_trip_);
  }
  // Disconnect first so no handler runs on a half-destroyed object.
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    webkit_user_content_manager_unregister_script_message_handler(content_, kHandlerName);
    g_object_unref(content_);
  }
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    // A window GTK has already destroyed is not destroyed again, and the sunk reference is dropped
    // either way.
    if (!destroyed_) gtk_widget_destroy(window_);
    g_object_unref(window_);
  }
  // The view's reference from construction goes last, after the window that contained it.
  g_object_unref(view_);
  if (last_press_) gdk_event_free(last_press_);
}

// Every message goes to the engine tagged with this window's label, and TRUE marks it as handled.
gboolean WebWindow::on_message(WebKitUserContentManager* content, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (window->hooks_.on_message) {
    window->hooks_.on_message(content, value, reply, window->config_.label);
  }
  return TRUE;
}

// Each press replaces the stored copy, so only the latest is kept; FALSE lets the page still
// receive it.
gboolean WebWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (window->last_press_) gdk_event_free(window->last_press_);
  window->last_press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  return FALSE;
}

// Both flags mirror the state the window manager reports, for set_focus and toggle_maximize.
gboolean WebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  window->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

// A new load marks the page not loaded, so scripts queue until it finishes; a finished load runs
// every queued script in order.
void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    window->loaded_ = false;
  } else if (event == WEBKIT_LOAD_FINISHED) {
#ifdef VELTOR_TESTING
    // The start-up benchmark times the first load from this line.
    static bool reported = false;
    if (!reported && g_getenv("VELTOR_REPORT_FIRST_LOAD")) {
      reported = true;
      std::fprintf(stderr, "first page load\n");
    }
    // The end-to-end tests count the loads, a load after a crash of the web process included.
    if (g_getenv("VELTOR_REPORT_LOADS")) {
      std::fprintf(stderr, "page loaded: %s\n", webkit_web_view_get_uri(window->view_));
    }
#endif
    window->loaded_ = true;
    window->flush_scripts();
  }
}

// Responses pass through; only navigation and new-window decisions are judged.
gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  // The page never leaves our origin and never opens windows: every command it may send
  // is granted to our origin only.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
      !same_origin(uri ? uri : "", window->origin_)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // FALSE leaves the navigation to WebKit's default handling.
  return FALSE;
}

// Fires once GTK destroys the window; the engine then counts it as closed.
void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->destroyed_ = true;
  if (window->hooks_.on_destroyed) window->hooks_.on_destroyed(window->config_.label);
}

// A close asked for by the page's script takes the same waited close as one asked for by the
// engine.
void WebWindow::on_view_close(WebKitWebView*, gpointer self) {
  (void)static_cast<WebWindow*>(self)->close();
}

// A page that ends its web process (a crash, or too much memory) would otherwise leave an
// empty window until the program restarts.
void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->loaded_ = false;
  // Terminations asked for through the API, and those of a destroyed window, are left alone; every
  // other one counts against the reload bound. Three crashes within a minute reload three times,
  // and a fourth before the first is a minute old leaves the window empty and is not recorded.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || window->destroyed_) return;
  if (!window->crash_reloads_.reload_after_crash(CrashReloads::Clock::now())) {
    std::fprintf(stderr, "the web process of window %s ended again; not loading it once more\n",
                 window->config_.label.c_str());
    return;
  }
  webkit_web_view_load_uri(window->view_, window->start_uri_.c_str());
}

// A script given before the page has loaded waits in the queue; once loaded, the queue is drained
// at once.
void WebWindow::evaluate(std::string script) {
  pending_scripts_.push_back(std::move(script));
  if (loaded_) flush_scripts();
}

void WebWindow::flush_scripts() {
  while (!pending_scripts_.empty()) {
    std::string script = std::move(pending_scripts_.front());
    pending_scripts_.pop_front();
    // Each script runs in the main world with no callback, so its result and any error are
    // dropped.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

// GTK places a window anew each time it maps it (centred, for this one), so a window shown
// again is told where it was hidden.
Result<void> WebWindow::show() {
  // Only a window hidden by hide() and still hidden is moved; a window shown for the first time
  // keeps GTK's placement.
  if (hidden_at_ && !gtk_widget_get_visible(window_)) {
    gtk_window_move(GTK_WINDOW(window_), hidden_at_->x, hidden_at_->y);
  }
  gtk_widget_show(window_);
  return {};
}

Result<void> WebWindow::hide() {
  // The position is saved only while the window is visible, so hiding twice keeps the first saved
  // place.
  if (gtk_widget_get_visible(window_)) {
    GdkPoint at{};
    gtk_window_get_position(GTK_WINDOW(window_), &at.x, &at.y);
    hidden_at_ = at;
  }
  gtk_widget_hide(window_);
  return {};
}

Result<void> WebWindow::set_focus() {
  // A hidden or minimized window is left as it is, without error.
  if (!is_visible() || minimized_) return {};
  guint32 time = GDK_CURRENT_TIME;
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  // On X11 the server time is used, since a present without a real timestamp may be refused by
  // focus-stealing prevention.
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
  gtk_window_present_with_time(GTK_WINDOW(window_), time);
  return {};
}

// The page may send a message right behind its close (the title bar stops the running method
// that way), and closing the last window ends the program at once. So the close waits for one
// round trip with the page: its messages arrive in the order sent, so the answer comes after
// every message sent before it, and those have been handled by then.
Result<void> WebWindow::close() {
  // A second close while one waits, or a close after destruction, does nothing and succeeds.
  if (destroyed_ || closing_) return {};
  closing_ = true;
  // The engine hears of the close at its start, before the wait.
  if (hooks_.on_closing) hooks_.on_closing(config_.label);
  close_round_trip_ = g_cancellable_new();
  // Evaluating "0" is the round trip: its callback runs after the page has run everything sent
  // before it.
  webkit_web_view_evaluate_javascript(view_, "0", -1, nullptr, nullptr, close_round_trip_,
                                      on_close_round_trip, this);
  // Whichever comes first, the round trip or the 3-second timer, closes the window. finish_close
  // removes the timer, and a later call does nothing once the window is destroyed.
  close_wait_ = g_timeout_add(kCloseWaitMs, on_close_wait_over, this);
  return {};
}

// An error other than cancellation still closes the window; only a cancellation, which comes from
// the destructor, skips it.
void WebWindow::on_close_round_trip(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  if (JSCValue* value =
          webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    g_object_unref(value);
  }
  // Cancelled only when the window object goes away: then nothing is left to close.
  const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error) g_error_free(error);
  if (!cancelled) static_cast<WebWindow*>(self)->finish_close();
}

// The id is cleared before finish_close, so it does not remove a source that is already ending by
// returning G_SOURCE_REMOVE.
gboolean WebWindow::on_close_wait_over(gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->close_wait_ = 0;
  window->finish_close();
  return G_SOURCE_REMOVE;
}

void WebWindow::finish_close() {
  if (close_wait_) {
    g_source_remove(close_wait_);
    close_wait_ = 0;
  }
  // gtk_window_close acts like a close request from the window manager, so the destroy that
  // follows reaches on_destroy.
  if (!destroyed_) gtk_window_close(GTK_WINDOW(window_));
}

Result<void> WebWindow::minimize() {
  gtk_window_iconify(GTK_WINDOW(window_));
  return {};
}

Result<void> WebWindow::unminimize() {
  gtk_window_deiconify(GTK_WINDOW(window_));
  return {};
}

Result<void> WebWindow::maximize() {
  gtk_window_maximize(GTK_WINDOW(window_));
  return {};
}

Result<void> WebWindow::unmaximize() {
  gtk_window_unmaximize(GTK_WINDOW(window_));
  return {};
}

Result<void> WebWindow::toggle_maximize() {
  // Chooses from the last state the window manager reported, not from the config.
  return maximized_ ? unmaximize() : maximize();
}

Result<void> WebWindow::set_size(LogicalSize size) {
  // Sizes are logical pixels rounded to the nearest whole: 799.6 x 600.4 becomes 800 x 600.
  // Anything below 1 fails.
  if (size.width < 1 || size.height < 1) return fail("invalid window size");
  int width = static_cast<int>(size.width + 0.5);
  int height = static_cast<int>(size.height + 0.5);
  gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
  if (!config_.resizable) {
    // GTK sizes a window that is not resizable to its content's natural width, and the web
    // view keeps reporting its first width: such a window could grow but never shrink. The
    // same fixed size is held instead by equal minimum and maximum hints, as GTK itself
    // would give the window manager.
    GdkGeometry fixed{};
    fixed.min_width = fixed.max_width = width;
    fixed.min_height = fixed.max_height = height;
    // GTK now sees the window as resizable while the hints pin its size; is_resizable still
    // answers from the config.
    gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &fixed,
                                  static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  return {};
}

Result<void> WebWindow::start_dragging() {
  // Needs an earlier press on the view. The move starts from that press's device, button, root
  // position and time, so the window manager drags as if that press had begun it.
  if (!last_press_) return fail("no pointer press to drag from");
  auto* press = reinterpret_cast<GdkEventButton*>(last_press_);
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (!gdk_window) return fail("window is not shown");
  gdk_window_begin_move_drag_for_device(gdk_window, gdk_event_get_device(last_press_),
                                        static_cast<gint>(press->button),
                                        static_cast<gint>(press->x_root),
                                        static_cast<gint>(press->y_root), press->time);
  return {};
}

// A destroyed window counts as neither visible nor focused.
bool WebWindow::is_visible() const { return !destroyed_ && gtk_widget_get_visible(window_); }

bool WebWindow::is_focused() const {
  return !destroyed_ && gtk_window_is_active(GTK_WINDOW(window_));
}

bool WebWindow::is_decorated() const { return gtk_window_get_decorated(GTK_WINDOW(window_)); }

bool WebWindow::is_resizable() const { return config_.resizable; }

bool WebWindow::is_enabled() const { return gtk_widget_get_sensitive(window_); }

double WebWindow::scale_factor() const { return gtk_widget_get_scale_factor(window_); }

// The inner size is the view's allocation times the integer scale: a 400 x 300 allocation at scale
// 2 gives 800 x 600.
PhysicalSize WebWindow::inner_size() const {
  int scale = gtk_widget_get_scale_factor(window_);
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(view_), &allocation);
  return {allocation.width * scale, allocation.height * scale};
}

PhysicalSize WebWindow::outer_size() const {
  int scale = gtk_widget_get_scale_factor(window_);
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  return {width * scale, height * scale};
}

// The inner position is reported as the outer one; no frame offset is subtracted.
PhysicalPosition WebWindow::inner_position() const { return outer_position(); }

// The window position is multiplied by the scale factor, like the sizes above.
PhysicalPosition WebWindow::outer_position() const {
  int scale = gtk_widget_get_scale_factor(window_);
  int x = 0;
  int y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  return {x * scale, y * scale};
}

std::string WebWindow::title() const {
  const char* title = gtk_window_get_title(GTK_WINDOW(window_));
  return title ? title : "";
}

// Reads the GTK preference for a dark variant, not the colours of the theme in use.
std::string WebWindow::theme() const {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark ? "dark" : "light";
}

namespace {

// Gives one monitor's geometry scaled to physical pixels, named by its model string, which is
// empty when GDK has none.
Monitor describe(GdkMonitor* monitor) {
  Monitor out;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  out.name = model ? model : "";
  out.size = {area.width * scale, area.height * scale};
  out.position = {area.x * scale, area.y * scale};
  out.scale_factor = scale;
  return out;
}

}  // namespace

std::vector<Monitor> WebWindow::available_monitors() const {
  GdkDisplay* display = gtk_widget_get_display(window_);
  std::vector<Monitor> monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    monitors.push_back(describe(gdk_display_get_monitor(display, i)));
  }
  return monitors;
}

// Null before the window is realized, or when GDK finds no monitor for it.
std::optional<Monitor> WebWindow::current_monitor() const {
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (!gdk_window) return std::nullopt;
  GdkMonitor* monitor =
      gdk_display_get_monitor_at_window(gtk_widget_get_display(window_), gdk_window);
  if (!monitor) return std::nullopt;
  return describe(monitor);
}

std::optional<Monitor> WebWindow::primary_monitor() const {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(gtk_widget_get_display(window_));
  if (!monitor) return std::nullopt;
  return describe(monitor);
}

// The pointer's screen position is scaled by this window's scale factor, not by that of the
// monitor under the pointer.
Result<PhysicalPosition> WebWindow::cursor_position() const {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return fail("the cursor position is unknown");
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  const int scale = gtk_widget_get_scale_factor(window_);
  return PhysicalPosition{x * scale, y * scale};
}

}  // namespace veltor::framework::gtk
