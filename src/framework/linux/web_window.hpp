/*
 * Declares the Linux window: a GTK top-level widget holding one WebKit view, built from a
 * WindowConfig, a web context, start scripts, a start URI, an origin and an automation flag. GTK
 * and WebKit signals reach static handlers that take the object as their user-data pointer, which
 * is why it can be neither copied nor moved. Page messages, the start of a close and the window's
 * destruction leave through the WebWindowHooks callbacks, each given the window's label. Minimized
 * and maximized are answered from stored flags rather than by asking GTK.
 */
#pragma once
// Window "main" and its kind: a GtkWindow holding one WebKitWebView.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/context.hpp"
#include "framework/linux/crash_reloads.hpp"
#include "framework/window.hpp"

namespace veltor::framework::gtk {

struct WebWindowHooks {
  // Receives each script message from the page, with the content manager, the message value and
  // the reply to answer it with, plus the label of the window it came from.
  std::function<void(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                     const std::string& label)>
      on_message;
  // A close has begun; it always ends in the window's destruction.
  std::function<void(const std::string& label)> on_closing;
  // Like the other hooks, it names the window only by its label.
  std::function<void(const std::string& label)> on_destroyed;
};

class WebWindow final : public Window {
 public:
  WebWindow(const WindowConfig& config, WebKitWebContext* context,
            const std::vector<std::string>& init_scripts, const std::string& start_uri,
            const std::string& origin, bool automation, WebWindowHooks hooks);
  ~WebWindow() override;
  // It holds GObject references and is the user data of its signal handlers: one object, in
  // one place, for its whole life.
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;
  WebWindow(WebWindow&&) = delete;
  WebWindow& operator=(WebWindow&&) = delete;

  // Returns a reference into config_, so it is valid only while this window lives.
  const std::string& label() const override { return config_.label; }
  Result<void> show() override;
  Result<void> hide() override;
  Result<void> set_focus() override;
  Result<void> close() override;
  Result<void> minimize() override;
  Result<void> unminimize() override;
  Result<void> maximize() override;
  Result<void> unmaximize() override;
  Result<void> toggle_maximize() override;
  Result<void> set_size(LogicalSize size) override;
  Result<void> start_dragging() override;
  bool is_visible() const override;
  bool is_minimized() const override { return minimized_; }
  bool is_maximized() const override { return maximized_; }
  bool is_focused() const override;
  bool is_decorated() const override;
  bool is_resizable() const override;
  bool is_enabled() const override;
  double scale_factor() const override;
  PhysicalSize inner_size() const override;
  PhysicalSize outer_size() const override;
  PhysicalPosition inner_position() const override;
  PhysicalPosition outer_position() const override;
  std::string title() const override;
  std::string theme() const override;
  std::vector<Monitor> available_monitors() const override;
  std::optional<Monitor> current_monitor() const override;
  std::optional<Monitor> primary_monitor() const override;
  Result<PhysicalPosition> cursor_position() const override;

  WebKitWebView* view() const { return view_; }
  // Runs now when the page has loaded, otherwise once it has.
  void evaluate(std::string script);

 private:
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static gboolean on_message(WebKitUserContentManager* content, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static void on_close_round_trip(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean on_close_wait_over(gpointer self);
  void flush_scripts();
  void finish_close();

  // A copy of the config the window was built from; label() reads from it.
  WindowConfig config_;
  std::string start_uri_;
  std::string origin_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebWindowHooks hooks_;
  GdkEvent* last_press_ = nullptr;
  // Where the window was when last hidden, in GTK's logical coordinates.
  std::optional<GdkPoint> hidden_at_;
  bool minimized_ = false;
  bool maximized_ = false;
  bool loaded_ = false;
  bool destroyed_ = false;
  bool closing_ = false;
  // close_round_trip_ and close_wait_ track a close in progress: the cancellable for the
  // asynchronous round trip and a GLib source id for the wait, 0 meaning none, which is the value
  // it starts with.
  GCancellable* close_round_trip_ = nullptr;
  guint close_wait_ = 0;
  // Scripts given to evaluate before the page has loaded, kept in arrival order for flush_scripts.
  std::deque<std::string> pending_scripts_;
  CrashReloads crash_reloads_;
};

}  // namespace veltor::framework::gtk
