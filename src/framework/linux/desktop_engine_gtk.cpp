// The GTK 3 + WebKitGTK engine: main loop, windows with their web views, the asset scheme,
// the page's message handler, tray and menus.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "framework/desktop_engine.hpp"
#include "framework/linux/gobject_ptr.hpp"
#include "framework/linux/tray_gtk.hpp"
#include "framework/linux/web_window.hpp"

namespace veltor::framework {
namespace gtk {
namespace {

// Replies the bridge chose not to answer (a call with a wrong key) are kept, so the page
// gets no answer at all; WebKit would answer `undefined` for a released one. Bounded, so a
// page that keeps sending cannot grow it without limit.
constexpr std::size_t kMaxUnanswered = 1024;

// Hands one answer back to WebKit for one page message. It holds its own references to the reply
// and to the page's script context. `reply_` turns null after the first answer, so later calls do
// nothing.
class GtkReplySink final : public ReplySink {
 public:
  GtkReplySink(WebKitScriptMessageReply* reply, JSCContext* context,
               std::deque<WebKitScriptMessageReply*>* unanswered)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(retain(context)),
        unanswered_(unanswered) {}
  // An unanswered sink parks its reply in the engine's `unanswered_` list instead of releasing it,
  // which needs that list to still exist. Past kMaxUnanswered the oldest parked reply is released:
  // with 1025 parked, the first one goes.
  ~GtkReplySink() override {
    if (!reply_) return;
    // Never answered: keep the page's promise pending.
    unanswered_->push_back(reply_);
    if (unanswered_->size() > kMaxUnanswered) {
      webkit_script_message_reply_unref(unanswered_->front());
      unanswered_->pop_front();
    }
  }
  void ok(const std::string& json) override { answer(json); }
  void error(const std::string& json) override { answer(json); }

 private:
  // `ok` and `error` both end here. The JSON text is parsed into a value of the page's own
  // context, and text that does not parse is answered with an error message instead.
  void answer(const std::string& json) {
    if (!reply_) return;
    JSCValue* value = jsc_value_new_from_json(context_.get(), json.c_str());
    if (value) {
      webkit_script_message_reply_return_value(reply_, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply_, "unreadable answer");
    }
    // The reference taken in the constructor is dropped once answered. Clearing `reply_` marks the
    // sink answered, so neither the destructor nor a second call touches it.
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
  }

  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
  std::deque<WebKitScriptMessageReply*>* unanswered_;
};

std::string origin_of(const char* uri) {
  if (!uri) return {};
  std::string_view text(uri);
  auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return std::string(text);
  auto path_start = text.find('/', scheme_end + 3);
  return std::string(text.substr(0, path_start));
}

// One WebKit web context is shared by all windows, and windows are kept by label. The exit
// bookkeeping (`leaving_`, `closed_`, `exit_requested_`) turns the last close into the end of the
// loop.
class GtkEngine final : public Engine {
 public:
  // `on_main_thread` compares against the thread that constructed the engine.
  explicit GtkEngine(DesktopOptions options)
      : options_(std::move(options)), main_thread_(std::this_thread::get_id()) {}

  // Windows go first, each destroying its GTK window and dropping its view; only then are the
  // parked replies released.
  ~GtkEngine() override {
    windows_.clear();
    for (auto* reply : unanswered_) webkit_script_message_reply_unref(reply);
  }

  // The origin is checked before the display is touched, so a missing scheme or host fails without
  // GTK being initialised.
  Result<void> start(const Context& app) override {
    if (app.asset_origin.scheme.empty() || app.asset_origin.host.empty()) {
      return fail("the interface has no origin to be served from");
    }
    name_ = app.product_name;
    // A version that does not parse leaves `version_` at its default, which is what automation
    // then reports.
    if (auto version = SemVer::parse(app.version)) version_ = *version;
    origin_ = app.asset_origin.text();
    // gtk_init_check reports a missing display as false instead of ending the process.
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
    context_ = adopt(webkit_web_context_new());
    const char* scheme = app.asset_origin.scheme.c_str();
    // Every request of the interface's scheme, from any view of this context, goes to
    // `on_scheme_request` with the engine as its data. No destroy function is given for that data.
    webkit_web_context_register_uri_scheme(context_.get(), scheme, on_scheme_request, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    // Automation is allowed only when the options ask for it; each session is then told the
    // application's name and version.
    if (options_.automation) {
      webkit_web_context_set_automation_allowed(context_.get(), TRUE);
      g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started),
                       this);
    }
    return {};
  }

  void post(std::function<void()> fn) override {
    // The task is heap-allocated so it can cross threads through the GLib main context. The
    // destroy notify deletes it whether it ran or its source was removed unrun, and returning
    // G_SOURCE_REMOVE makes it run once.
    auto* task = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  // `first_turn` is queued before the loop starts, so it runs on the loop's first turn. An exit
  // requested before `run` skips `gtk_main` altogether and returns the stored code at once.
  int run(std::function<void()> first_turn) override {
    post(std::move(first_turn));
    running_ = true;
    if (!exit_requested_) gtk_main();
    running_ = false;
    return exit_code_;
  }

  // Only the first request counts: its code is kept and later calls are ignored. gtk_main_quit is
  // called only while the loop runs; before that, `exit_requested_` alone keeps `run` from
  // entering it.
  void request_exit(int code) override {
    if (exit_requested_) return;
    exit_requested_ = true;
    exit_code_ = code;
    begin_exit();
    if (running_) gtk_main_quit();
  }

  void set_exit_begun_handler(std::function<void()> handler) override {
    exit_begun_ = std::move(handler);
  }

  void set_asset_handler(AssetHandler handler) override { assets_ = std::move(handler); }
  void set_default_window_icon(const Icon& icon) override {
    // This is the byte count of a tightly packed 8-bit RGBA image: 16 x 16 needs 1024 bytes. The
    // 65536 limit keeps the width, height and the width*4 stride within int range for the pixbuf
    // call.
    const std::size_t bytes = std::size_t{icon.width} * icon.height * 4;
    if (icon.width == 0 || icon.height == 0 || icon.width > 65536 || icon.height > 65536 ||
        icon.rgba.size() != bytes) {
      return;  // not a whole RGBA image: the windows keep the desktop's generic icon
    }
    // The pixbuf wraps the caller's pixels with no destroy function and a row stride of width*4.
    // Those pixels must stay alive as long as GTK holds the default icon.
    auto image = adopt(gdk_pixbuf_new_from_data(
        const_cast<guchar*>(icon.rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8,
        static_cast<int>(icon.width), static_cast<int>(icon.height),
        static_cast<int>(icon.width * 4), nullptr, nullptr));
    gtk_window_set_default_icon(image.get());  // takes its own reference
  }
  void set_init_scripts(std::vector<std::string> scripts) override {
    init_scripts_ = std::move(scripts);
  }
  void set_page_message_handler(
      std::function<void(PageMessage, std::unique_ptr<ReplySink>)> handler) override {
    message_handler_ = std::move(handler);
  }
  std::string origin() const override { return origin_; }

  Result<void> create_window(const WindowConfig& config) override {
    // Labels are unique. A second window with the same label is refused even after the first has
    // closed, since closed windows stay in `windows_`.
    if (windows_.count(config.label)) return fail("a window labelled " + config.label + " exists");
    // "index.html" is the root document: the router then starts at "/".
    std::string path = config.url == "index.html" ? "/" : "/" + config.url;
    // The hooks route the window's page messages, its close and its destroy back into the engine,
    // tagged with the window's label.
    WebWindowHooks hooks;
    hooks.on_message = [this](WebKitUserContentManager*, JSCValue* value,
                              WebKitScriptMessageReply* reply, const std::string& label) {
      deliver_message(value, reply, label);
    };
    hooks.on_closing = [this](const std::string& label) { window_leaving(label); };
    hooks.on_destroyed = [this](const std::string& label) { window_destroyed(label); };
    windows_[config.label] = std::make_unique<WebWindow>(
        config, context_.get(), init_scripts_, origin_ + path, origin_, options_.automation,
        std::move(hooks));
    return {};
  }

  // A closed window stays in `windows_` but is reported as absent here, so callers never reach a
  // destroyed GTK window.
  Window* window(std::string_view label) override {
    auto it = windows_.find(std::string(label));
    if (it == windows_.end() || closed_.count(it->first)) return nullptr;
    return it->second.get();
  }

  // Scripts for an unknown or closed window are dropped without error.
  void evaluate_script(std::string_view label, std::string script) override {
    auto it = windows_.find(std::string(label));
    if (it == windows_.end() || closed_.count(it->first)) return;
    it->second->evaluate(std::move(script));
  }

  Result<std::shared_ptr<MenuItem>> create_menu_item(const MenuItemOptions& item) override {
    return gtk::create_menu_item(item);
  }
  Result<std::shared_ptr<Menu>> create_menu(std::vector<std::shared_ptr<MenuItem>> items) override {
    return gtk::create_menu(std::move(items));
  }
  Result<std::shared_ptr<TrayIcon>> create_tray(TrayConfig config) override {
    return gtk::create_tray(std::move(config));
  }

 private:
  // A message from a label not in `windows_`, or one that arrives with no handler set, is dropped
  // before any sink references its reply. The origin is read from the view's current URI at
  // delivery time.
  void deliver_message(JSCValue* value, WebKitScriptMessageReply* reply,
                       const std::string& label) {
    auto it = windows_.find(label);
    if (it == windows_.end() || !message_handler_) return;
    // When the value has no JSON form, the body becomes the text "null".
    char* json = jsc_value_to_json(value, 0);
    PageMessage message;
    message.window_label = label;
    message.origin = origin_of(webkit_web_view_get_uri(it->second->view()));
    message.body = json ? json : "null";
    g_free(json);
    auto sink = std::make_unique<GtkReplySink>(reply, jsc_value_get_context(value), &unanswered_);
    message_handler_(std::move(message), std::move(sink));
  }

  // std::exchange clears the handler before calling it, so it runs at most once, even if it
  // re-enters the exit path.
  void begin_exit() {
    if (auto begun = std::exchange(exit_begun_, nullptr)) begun();
  }

  // The last window to go ends the application: once its close has begun, so has the end.
  void window_leaving(const std::string& label) {
    // `leaving_` is a set, so a window that closes and is then destroyed is counted once.
    leaving_.insert(label);
    // With two windows, the handler runs when the second one starts to close, whether the first is
    // gone or still waiting on its page.
    if (leaving_.size() == windows_.size()) begin_exit();
  }

  // Destruction also counts as leaving, which covers a window destroyed without a close first.
  // Once every window in `windows_` is closed, the engine exits with code 0.
  void window_destroyed(const std::string& label) {
    window_leaving(label);
    closed_.insert(label);
    // Closing the last window ends the application, as quitting does.
    if (closed_.size() == windows_.size()) request_exit(0);
  }

  // Serves one request of the interface's scheme from the asset handler, passing it the full URI
  // and the engine's origin. With no handler set, the answer is an empty body with status 500.
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* engine = static_cast<GtkEngine*>(self);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    AssetResponse answer;
    if (engine->assets_) {
      answer = engine->assets_(uri ? uri : "", engine->origin_);
    } else {
      answer.status = 500;
    }
    // g_bytes_new copies the body, so `answer` may go out of scope once this function returns.
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Every header is passed on as given. A Content-Type header, matched without regard to case,
    // is also set as the response's content type.
    for (const auto& [name, value] : answer.headers) {
      if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
        webkit_uri_scheme_response_set_content_type(response, value.c_str());
      }
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Finishing the request does not take over these references, so the local ones are released
    // here.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // Runs when a WebDriver session starts. The session is given the application's name and version
  // and a handler for the views it asks for.
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self) {
    auto* engine = static_cast<GtkEngine*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, engine->name_.c_str());
    const SemVer& v = engine->version_;
    webkit_application_info_set_version(info, static_cast<guint64>(v.major),
                                        static_cast<guint64>(v.minor),
                                        static_cast<guint64>(v.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
  }

  // Automation gets an existing view, never a new one. It is the first open window in label order,
  // since `windows_` is a sorted map, and null when every window is closed.
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self) {
    auto* engine = static_cast<GtkEngine*>(self);
    for (auto& [label, window] : engine->windows_) {
      if (!engine->closed_.count(label)) return window->view();
    }
    return nullptr;
  }

  DesktopOptions options_;
  std::string name_;
  SemVer version_;
  std::string origin_;
  std::thread::id main_thread_;
  GObjectPtr<WebKitWebContext> context_;
  AssetHandler assets_;
  std::vector<std::string> init_scripts_;
  std::function<void(PageMessage, std::unique_ptr<ReplySink>)> message_handler_;
  // Windows by label, closed ones included; entries are erased only when the engine is destroyed.
  std::map<std::string, std::unique_ptr<WebWindow>> windows_;
  // Labels whose GTK window has been destroyed.
  std::set<std::string> closed_;
  std::set<std::string> leaving_;  // closing or closed
  std::function<void()> exit_begun_;
  // Replies parked by unanswered sinks, oldest first, each holding one reference.
  std::deque<WebKitScriptMessageReply*> unanswered_;
  bool running_ = false;
  bool exit_requested_ = false;
  int exit_code_ = 0;
};

}  // namespace
}  // namespace gtk

// The options are copied into the engine.
std::unique_ptr<Engine> make_desktop_engine(const DesktopOptions& options) {
  return std::make_unique<gtk::GtkEngine>(options);
}

}  // namespace veltor::framework
