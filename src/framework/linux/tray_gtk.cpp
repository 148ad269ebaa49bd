/*
 * Builds the tray icon and its popup menu on GtkStatusIcon and GtkMenu. Each item owns a sunk
 * reference to its menu-item widget, and `create_menu` gathers items not yet in any menu into a
 * GtkMenuImpl. That menu appends their widgets and turns each activation into a MenuEvent carrying
 * the item's id. `create_tray` attaches such a menu to a GtkTray, which reports presses and
 * releases of the icon and pops the menu on release. Each layer disconnects its signals and clears
 * the callbacks it set when destroyed, so an item or menu kept elsewhere never calls into a freed
 * object.
 */
#include "framework/linux/tray_gtk.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "framework/linux/gobject_ptr.hpp"

// GtkStatusIcon is deprecated in GTK 3 without a GTK 3 successor; it remains the only GTK way
// to an X11 system-tray icon that reports each press and release and lets us pop our own menu.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace veltor::framework::gtk {

namespace {

class GtkItem final : public MenuItem {
 public:
  // g_object_ref_sink takes the widget's floating reference, so the item owns the widget whether
  // or not a menu later adds its own.
  GtkItem(std::string id, GtkWidget* widget)
      : id_(std::move(id)), widget_(adopt(GTK_WIDGET(g_object_ref_sink(widget)))) {
    // The handler id is kept so the destructor disconnects exactly this handler.
    handler_ = g_signal_connect(widget_.get(), "activate", G_CALLBACK(&GtkItem::activated), this);
  }
  // The widget may outlive us inside its menu: no call may reach us afterwards.
  ~GtkItem() override { g_signal_handler_disconnect(widget_.get(), handler_); }
  GtkItem(const GtkItem&) = delete;
  GtkItem& operator=(const GtkItem&) = delete;

  const std::string& id() const override { return id_; }
  Result<void> set_text(const std::string& text) override {
    gtk_menu_item_set_label(GTK_MENU_ITEM(widget_.get()), text.c_str());
    return {};
  }
  std::string text() const override {
    const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(widget_.get()));
    return label ? label : "";
  }

  GtkWidget* widget() const { return widget_.get(); }
  void set_on_activate(std::function<void()> on_activate) { on_activate_ = std::move(on_activate); }

 private:
  // Activation runs whatever callback the current menu set; an item in no menu does nothing.
  static void activated(GtkMenuItem*, gpointer self) {
    auto* item = static_cast<GtkItem*>(self);
    if (item->on_activate_) item->on_activate_();
  }

  std::string id_;
  GObjectPtr<GtkWidget> widget_;
  gulong handler_ = 0;
  std::function<void()> on_activate_;
};

class GtkMenuImpl final : public Menu {
 public:
  // The menu widget is sunk too, so it stays alive while owned here. Each item's callback captures
  // this menu and the item's id, so an activation reports a MenuEvent with that id.
  explicit GtkMenuImpl(std::vector<std::shared_ptr<GtkItem>> items)
      : menu_(adopt(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())))), items_(std::move(items)) {
    for (const auto& item : items_) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), item->widget());
      gtk_widget_show(item->widget());
      item->set_on_activate([this, id = item->id()] {
        if (on_event_) on_event_(MenuEvent{id});
      });
    }
  }
  // Items are detached and their widgets removed before the menu is destroyed, because destroying
  // a container also destroys the children still inside it.
  ~GtkMenuImpl() override {
    // An item kept elsewhere stays usable and no longer calls back into this menu.
    for (const auto& item : items_) {
      item->set_on_activate(nullptr);
      gtk_container_remove(GTK_CONTAINER(menu_.get()), item->widget());
    }
    gtk_widget_destroy(menu_.get());
  }
  GtkMenuImpl(const GtkMenuImpl&) = delete;
  GtkMenuImpl& operator=(const GtkMenuImpl&) = delete;

  // This is a linear search by id: the first item wins when ids repeat, and an unknown id gives
  // null.
  std::shared_ptr<MenuItem> get(const std::string& id) const override {
    for (const auto& item : items_) {
      if (item->id() == id) return item;
    }
    return nullptr;
  }
  // Copies the items up-cast to MenuItem; the menu keeps its own list.
  std::vector<std::shared_ptr<MenuItem>> items() const override {
    return {items_.begin(), items_.end()};
  }

  void set_on_event(std::function<void(const MenuEvent&)> on_event) {
    on_event_ = std::move(on_event);
  }
  // `trigger` is the release event that asked for the menu, given to GTK for positioning and the
  // grab.
  void popup(GdkEvent* trigger) { gtk_menu_popup_at_pointer(GTK_MENU(menu_.get()), trigger); }

 private:
  GObjectPtr<GtkWidget> menu_;
  std::vector<std::shared_ptr<GtkItem>> items_;
  std::function<void(const MenuEvent&)> on_event_;
};

// Only the three standard buttons are reported; any other button gives nullopt, and the tray then
// leaves its events to GTK.
std::optional<MouseButton> button_of(guint button) {
  switch (button) {
    case GDK_BUTTON_PRIMARY: return MouseButton::Left;
    case GDK_BUTTON_MIDDLE: return MouseButton::Middle;
    case GDK_BUTTON_SECONDARY: return MouseButton::Right;
    default: return std::nullopt;
  }
}

class GtkTray final : public TrayIcon {
 public:
  // The tray keeps the config for its callbacks and keeps the menu alive while it lives. The
  // pixbuf is set once and not stored here.
  GtkTray(TrayConfig config, std::shared_ptr<GtkMenuImpl> menu, GdkPixbuf* image)
      : config_(std::move(config)),
        menu_(std::move(menu)),
        // Created hidden: naming a shown icon re-realizes its window, which GDK warns about.
        icon_(adopt(GTK_STATUS_ICON(
            g_object_new(GTK_TYPE_STATUS_ICON, "visible", FALSE, nullptr)))) {
    GtkStatusIcon* icon = icon_.get();
    // An empty id leaves the icon unnamed.
    if (!config_.id.empty()) gtk_status_icon_set_name(icon, config_.id.c_str());
    gtk_status_icon_set_from_pixbuf(icon, image);
    gtk_status_icon_set_visible(icon, TRUE);
    // The menu's events go straight to the config's menu handler.
    if (menu_) menu_->set_on_event(config_.on_menu_event);
    press_ = g_signal_connect(icon, "button-press-event", G_CALLBACK(&GtkTray::pressed), this);
    release_ =
        g_signal_connect(icon, "button-release-event", G_CALLBACK(&GtkTray::released), this);
  }
  // Signals are disconnected and the menu's callback cleared before the icon is hidden and
  // released, so no event reaches a freed tray.
  ~GtkTray() override {
    g_signal_handler_disconnect(icon_.get(), press_);
    g_signal_handler_disconnect(icon_.get(), release_);
    if (menu_) menu_->set_on_event(nullptr);
    gtk_status_icon_set_visible(icon_.get(), FALSE);
  }
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

  // True only once a system tray has embedded the icon; with no tray on the desktop it stays
  // false.
  bool available() const override { return gtk_status_icon_is_embedded(icon_.get()); }

 private:
  void report(TrayEventKind kind, MouseButton button, ButtonState state) {
    if (config_.on_tray_event) config_.on_tray_event(TrayEvent{kind, button, state});
  }

  // Every press is ours: for button 1 this keeps GtkStatusIcon from emitting "activate", and
  // a menu popped on the press would grab the pointer and swallow the release.
  static gboolean pressed(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto button = button_of(event->button);
    if (!button) return FALSE;
    auto* tray = static_cast<GtkTray*>(self);
    // GDK sends a double click as press, release, press, 2-button press, release. The handlers
    // therefore report Click Down, Click Up, Click Down, DoubleClick Down, Click Up. A triple
    // press is taken but not reported.
    if (event->type == GDK_BUTTON_PRESS) {
      tray->report(TrayEventKind::Click, *button, ButtonState::Down);
    } else if (event->type == GDK_2BUTTON_PRESS) {
      tray->report(TrayEventKind::DoubleClick, *button, ButtonState::Down);
    }
    return TRUE;
  }

  // The menu pops after the handler ran, so a window shown by a left click is already up.
  static gboolean released(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto button = button_of(event->button);
    if (!button) return FALSE;
    auto* tray = static_cast<GtkTray*>(self);
    tray->report(TrayEventKind::Click, *button, ButtonState::Up);
    // Right always pops the menu, Left pops it only with menu_on_left_click, and Middle never
    // does. Without a menu nothing pops, but the release is still taken.
    bool pops = *button == MouseButton::Right ||
                (*button == MouseButton::Left && tray->config_.menu_on_left_click);
    if (pops && tray->menu_) tray->menu_->popup(reinterpret_cast<GdkEvent*>(event));
    return TRUE;
  }

  TrayConfig config_;
  std::shared_ptr<GtkMenuImpl> menu_;
  GObjectPtr<GtkStatusIcon> icon_;
  gulong press_ = 0;
  gulong release_ = 0;
};

}  // namespace

// An accelerator GTK cannot parse leaves key at 0 and fails the item, while an empty one means no
// keys. For example, "<Control>q" parses to key q with the Control modifier.
Result<std::shared_ptr<MenuItem>> create_menu_item(const MenuItemOptions& item) {
  guint key = 0;
  GdkModifierType modifiers{};
  if (!item.accelerator.empty()) {
    gtk_accelerator_parse(item.accelerator.c_str(), &key, &modifiers);
    if (key == 0) return fail("invalid accelerator: " + item.accelerator);
  }
  // gtk_menu_item_new_with_label gives the item a GtkAccelLabel child, which the cast below relies
  // on.
  GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
  gtk_widget_set_sensitive(widget, item.enabled);
  if (key != 0) {
    // A popup menu has no accelerator group to fire it; the label shows the keys.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))), key, modifiers);
  }
  // The widget is still floating here; GtkItem sinks it.
  return std::shared_ptr<MenuItem>(std::make_shared<GtkItem>(item.id, widget));
}

// Every item must come from create_menu_item and belong to no menu yet. The first item that fails
// either check fails the whole menu, before any widget has been appended.
Result<std::shared_ptr<Menu>> create_menu(std::vector<std::shared_ptr<MenuItem>> items) {
  std::vector<std::shared_ptr<GtkItem>> ours;
  for (auto& item : items) {
    auto gtk_item = std::dynamic_pointer_cast<GtkItem>(item);
    if (!gtk_item) return fail("menu item was not created by this engine");
    if (gtk_widget_get_parent(gtk_item->widget())) {
      return fail("menu item " + gtk_item->id() + " already belongs to a menu");
    }
    ours.push_back(std::move(gtk_item));
  }
  return std::shared_ptr<Menu>(std::make_shared<GtkMenuImpl>(std::move(ours)));
}

Result<std::shared_ptr<TrayIcon>> create_tray(TrayConfig config) {
  const Icon& icon = config.icon;
  // This is the same whole-image check as for the default window icon: 2 x 2 needs 16 bytes, and
  // any other length fails.
  std::size_t bytes = std::size_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.width > 65536 || icon.height > 65536 ||
      icon.rgba.size() != bytes) {
    return fail("tray icon is not a whole RGBA image");
  }
  std::shared_ptr<GtkMenuImpl> menu;
  if (config.menu) {
    // A menu from another engine fails the tray, while no menu at all is allowed.
    menu = std::dynamic_pointer_cast<GtkMenuImpl>(config.menu);
    if (!menu) return fail("tray menu was not created by this engine");
  }
  // The image is constant data that lives as long as the process: referenced, not copied.
  auto image = adopt(gdk_pixbuf_new_from_data(
      const_cast<guchar*>(icon.rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8,
      static_cast<int>(icon.width), static_cast<int>(icon.height),
      static_cast<int>(icon.width * 4), nullptr, nullptr));
  // The local pixbuf reference is released when this function returns; the status icon holds its
  // own.
  auto tray = std::make_shared<GtkTray>(std::move(config), std::move(menu), image.get());
  return std::shared_ptr<TrayIcon>(std::move(tray));
}

}  // namespace veltor::framework::gtk

#pragma GCC diagnostic pop
