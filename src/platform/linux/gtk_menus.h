// Menus over GTK. The main menu's keys become one accelerator group added to every
// window of the application as it appears, so they run before the window's focused
// widget; the paste key also answers to Shift+Insert. Each status item and context
// menu owns a GtkMenu built from the menu's data and updated in place. A status item
// is a StatusNotifierItem through Ayatana AppIndicator: shown by whatever tray
// registers with org.kde.StatusNotifierWatcher, unseen without one (there is no
// fallback to an XEmbed tray icon).
#pragma once

#include "platform/menus.h"

typedef struct _GtkAccelGroup GtkAccelGroup;
typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace zindle {

class GtkMenus final : public Menus {
public:
  explicit GtkMenus(GtkApplication* application);
  ~GtkMenus() override;
  GtkMenus(const GtkMenus&) = delete;
  GtkMenus& operator=(const GtkMenus&) = delete;

  void setMainMenu(const Menu& menu) override;
  std::unique_ptr<MenuOwner> makeStatusItem(const std::string& title,
                                            const std::filesystem::path& icon,
                                            const Menu& menu) override;
  std::unique_ptr<ContextMenu> makeContextMenu(const Menu& menu) override;
  void pasteInFocusedWidget() override;

  // A GtkMenu showing `menu`; floating reference. Fills an existing one in place
  // when its items match, else anew.
  static GtkWidget* buildMenu(const Menu& menu);
  static void fillMenu(GtkWidget* gtkMenu, const Menu& menu);

private:
  static void onWindowAdded(GtkApplication* application, GtkWindow* window, void* self);

  GtkApplication* application_;
  GtkAccelGroup* accelerators_ = nullptr;
};

} // namespace zindle
