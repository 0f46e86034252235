/*
 * Turns menu data into GTK menus, keyboard accelerators and a tray indicator. fillMenu serves the
 * status item, the context menu and nested submenus alike: it recreates the items only when
 * sameShape finds a different structure, then setUpItem writes the current title, mark and action
 * into each. Actions of menu items are stored on the widgets under kRunKey, while the main menu's
 * keys hold copies of theirs in the accelerator group's closures. setMainMenu swaps that group on
 * the windows that exist, and onWindowAdded gives it to later ones.
 */
#include "platform/linux/gtk_menus.h"

#include "platform/linux/glib_ptr.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

namespace zindle {
namespace {

constexpr const char* kRunKey = "zindle-run";
constexpr GdkModifierType kPrimary = GDK_CONTROL_MASK;

using Run = std::function<void()>;

// Returns 0, meaning no key, for an empty string or one longer than a byte; "v" gives the keyval
// of v. The cast through unsigned char keeps a byte above 127 from turning into a huge code point.
guint keyvalOf(const std::string& key) {
  if (key.size() != 1)
    return 0;
  return gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(key[0])));
}

void deleteRun(gpointer run) {
  delete static_cast<Run*>(run);
}

// A copy runs: what it does may replace the item's own.
void runStored(GObject* object) {
  const auto* stored = static_cast<Run*>(g_object_get_data(object, kRunKey));
  // Nothing is stored while setUpItem changes a check mark, and an item without an action stores
  // an empty function.
  if (!stored || !*stored)
    return;
  const Run run = *stored;
  run();
}

void activated(GtkMenuItem* item, gpointer) {
  runStored(G_OBJECT(item));
}

// Runs a copy, since the action may call setMainMenu, which drops the group that holds this
// closure. TRUE marks the key as handled, so the focused widget does not get it as well.
gboolean accelerated(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  const Run run = *static_cast<Run*>(data);
  run();
  return TRUE;
}

void closureDone(gpointer data, GClosure*) {
  delete static_cast<Run*>(data);
}

void connectKey(GtkAccelGroup* group, guint keyval, GdkModifierType modifiers, const Run& run) {
  // The closure owns this copy of the action, and closureDone deletes it when the closure is
  // finalized with its group.
  GClosure* closure = g_cclosure_new(G_CALLBACK(accelerated), new Run(run), closureDone);
  gtk_accel_group_connect(group, keyval, modifiers, GTK_ACCEL_VISIBLE, closure);
}

void bindKeys(GtkAccelGroup* group, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    // Nested items get their keys in the same group, so they work without the submenu being open.
    bindKeys(group, item.submenu);
    const guint keyval = keyvalOf(item.key);
    if (!item.run || keyval == 0)
      continue;
    connectKey(group, keyval, kPrimary, item.run);
    // The paste key of X11 tradition does the same.
    if (item.key == "v")
      connectKey(group, GDK_KEY_Insert, GDK_SHIFT_MASK, item.run);
  }
}

// Compares only the number of items and, place by place, whether each is a separator, checkable or
// has a submenu. A new title or mark keeps the widgets; going from 3 items to 4 replaces them. The
// count is checked first, so the loop cannot index past menu.items.
bool sameShape(GtkWidget* gtkMenu, const Menu& menu) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtkMenu));
  bool same = g_list_length(children) == menu.items.size();
  std::size_t i = 0;
  for (GList* it = children; same && it; it = it->next, ++i) {
    const MenuItem& item = menu.items[i];
    same = GTK_IS_SEPARATOR_MENU_ITEM(it->data) == item.separator &&
           GTK_IS_CHECK_MENU_ITEM(it->data) == item.checkable &&
           (gtk_menu_item_get_submenu(GTK_MENU_ITEM(it->data)) != nullptr) == !item.submenu.empty();
  }
  g_list_free(children);
  return same;
}

void setUpItem(GtkWidget* widget, const MenuItem& item) {
  gtk_menu_item_set_label(GTK_MENU_ITEM(widget), item.title.c_str());
  if (GTK_IS_CHECK_MENU_ITEM(widget)) {
    // Setting the mark emits "activate" too; the item must not run for it.
    g_object_set_data(G_OBJECT(widget), kRunKey, nullptr);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
  }
  // An item with neither an action nor a submenu is greyed out even when it is enabled.
  gtk_widget_set_sensitive(widget, item.enabled && (item.run || !item.submenu.empty()));
  // Replacing the data frees the previous action through deleteRun.
  g_object_set_data_full(G_OBJECT(widget), kRunKey, new Run(item.run), deleteRun);
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
  // This only shows the key beside the title; bindKeys is what makes a key work.
  if (const guint keyval = keyvalOf(item.key); keyval != 0 && GTK_IS_ACCEL_LABEL(label))
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), keyval, kPrimary);
  // sameShape looks no deeper than whether a submenu exists, so changes inside one are found by
  // this nested call.
  if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)))
    GtkMenus::fillMenu(submenu, Menu{item.title, item.submenu});
}

class GtkContextMenu final : public ContextMenu {
public:
  explicit GtkContextMenu(const Menu& menu) : menu_(GtkMenus::buildMenu(menu)) {
    // buildMenu returns a floating reference; sinking it makes this object an owner, to be matched
    // by the unref in the destructor.
    g_object_ref_sink(menu_);
  }
  ~GtkContextMenu() override {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }

  void update(const Menu& menu) override { GtkMenus::fillMenu(menu_, menu); }

  void popUp() override {
    // Items made by fillMenu start hidden, so they are shown here, after any update.
    gtk_widget_show_all(menu_);
    // At the pointer of the click being handled (gtk_get_current_event).
    gtk_menu_popup_at_pointer(GTK_MENU(menu_), nullptr);
  }

private:
  GtkWidget* menu_;
};

// An indicator that never falls back to a GtkStatusIcon without a tray: the
// launcher's menu serves there, and the library's fallback reads past the icon
// theme's search path when a theme path is set.
GType quietIndicatorType() {
  // A static local, because a GType name can be registered only once in a process. The class
  // initializer runs after the parent's class has been copied in, so clearing the two hooks leaves
  // the rest of the indicator's behaviour in place.
  static const GType type = g_type_register_static_simple(
      APP_INDICATOR_TYPE, "ZindleStatusIndicator", sizeof(AppIndicatorClass),
      [](gpointer klass, gpointer) {
        auto* indicator = static_cast<AppIndicatorClass*>(klass);
        indicator->fallback = nullptr;
        indicator->unfallback = nullptr;
      },
      sizeof(AppIndicator), nullptr, static_cast<GTypeFlags>(0));
  return type;
}

class IndicatorStatusItem final : public MenuOwner {
public:
  IndicatorStatusItem(const std::string& title, const std::filesystem::path& icon, const Menu& menu)
      : menu_(GtkMenus::buildMenu(menu)) {
    g_object_ref_sink(menu_);
    gtk_widget_show_all(menu_);
    // The indicator looks icons up by name in a theme folder: icons/tray.png becomes the name
    // "tray" and the folder "icons".
    const std::string name = icon.stem().string();
    const std::string folder = icon.parent_path().string();
    // Built with g_object_new because app_indicator_new would create the plain type, with its
    // fallback.
    indicator_.reset(static_cast<AppIndicator*>(
        g_object_new(quietIndicatorType(), "id", "zindle", "category", "ApplicationStatus",
                     "icon-name", name.c_str(), "icon-theme-path", folder.c_str(), nullptr)));
    app_indicator_set_title(indicator_.get(), title.c_str());
    app_indicator_set_icon_full(indicator_.get(), name.c_str(), title.c_str());
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_));
    // Made active last, so the item appears with its title, icon and menu already set.
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
  }
  ~IndicatorStatusItem() override {
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
    // The indicator is released before the menu it uses is destroyed.
    indicator_.reset();
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }

  void update(const Menu& menu) override {
    GtkMenus::fillMenu(menu_, menu);
    // fillMenu may have created new items, which would otherwise stay hidden.
    gtk_widget_show_all(menu_);
  }

private:
  GtkWidget* menu_;
  GObjectPtr<AppIndicator> indicator_;
};

} // namespace

GtkMenus::GtkMenus(GtkApplication* application) : application_(application) {
  if (application_)
    g_signal_connect(application_, "window-added", G_CALLBACK(onWindowAdded), this);
}

GtkMenus::~GtkMenus() {
  if (application_)
    g_signal_handlers_disconnect_by_data(application_, this);
  if (accelerators_)
    g_object_unref(accelerators_);
}

void GtkMenus::onWindowAdded(GtkApplication*, GtkWindow* window, void* data) {
  auto* self = static_cast<GtkMenus*>(data);
  if (self->accelerators_)
    gtk_window_add_accel_group(window, self->accelerators_);
}

// The new group is complete before a window sees it. The old one is taken off each window as the
// new one goes on, or its keys would go on running the old actions.
void GtkMenus::setMainMenu(const Menu& menu) {
  GtkAccelGroup* previous = accelerators_;
  accelerators_ = gtk_accel_group_new();
  bindKeys(accelerators_, menu.items);
  if (!application_)
    return;
  for (GList* it = gtk_application_get_windows(application_); it; it = it->next) {
    if (previous)
      gtk_window_remove_accel_group(GTK_WINDOW(it->data), previous);
    gtk_window_add_accel_group(GTK_WINDOW(it->data), accelerators_);
  }
  if (previous)
    g_object_unref(previous);
}

GtkWidget* GtkMenus::buildMenu(const Menu& menu) {
  GtkWidget* gtkMenu = gtk_menu_new();
  fillMenu(gtkMenu, menu);
  return gtkMenu;
}

void GtkMenus::fillMenu(GtkWidget* gtkMenu, const Menu& menu) {
  if (!sameShape(gtkMenu, menu)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtkMenu));
    // The list is GTK's copy of the children, so destroying them does not disturb the walk.
    for (GList* it = children; it; it = it->next)
      gtk_widget_destroy(GTK_WIDGET(it->data));
    g_list_free(children);
    for (const MenuItem& item : menu.items) {
      GtkWidget* widget = item.separator   ? gtk_separator_menu_item_new()
                          : item.checkable ? gtk_check_menu_item_new_with_label("")
                                           : gtk_menu_item_new_with_label("");
      if (!item.separator) {
        // Connected once per widget and without data: a later refill swaps only the stored action,
        // so handlers never pile up.
        g_signal_connect(widget, "activate", G_CALLBACK(activated), nullptr);
        if (!item.submenu.empty())
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), gtk_menu_new());
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(gtkMenu), widget);
    }
  }
  // Read again, as the items may just have been replaced. Their number now equals menu.items,
  // which keeps the index in range.
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtkMenu));
  std::size_t i = 0;
  for (GList* it = children; it; it = it->next, ++i) {
    if (!menu.items[i].separator)
      setUpItem(GTK_WIDGET(it->data), menu.items[i]);
  }
  g_list_free(children);
}

std::unique_ptr<MenuOwner> GtkMenus::makeStatusItem(const std::string& title,
                                                    const std::filesystem::path& icon,
                                                    const Menu& menu) {
  return std::make_unique<IndicatorStatusItem>(title, icon, menu);
}

std::unique_ptr<ContextMenu> GtkMenus::makeContextMenu(const Menu& menu) {
  return std::make_unique<GtkContextMenu>(menu);
}

void GtkMenus::pasteInFocusedWidget() {
  if (!application_)
    return;
  GtkWindow* window = nullptr;
  for (GList* it = gtk_application_get_windows(application_); it && !window; it = it->next) {
    if (gtk_window_is_active(GTK_WINDOW(it->data)))
      window = GTK_WINDOW(it->data);
  }
  GtkWidget* focus = window ? gtk_window_get_focus(window) : nullptr;
  if (!focus)
    return;
  // A web view takes paste as an editing command, not through the signal tried below.
  if (WEBKIT_IS_WEB_VIEW(focus))
    return webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(focus),
                                                   WEBKIT_EDITING_COMMAND_PASTE);
  // Entries and text views have this signal. Looking it up first avoids GLib's warning for a
  // focused widget that lacks it, where paste does nothing.
  if (g_signal_lookup("paste-clipboard", G_OBJECT_TYPE(focus)) != 0)
    g_signal_emit_by_name(focus, "paste-clipboard");
}

} // namespace zindle
