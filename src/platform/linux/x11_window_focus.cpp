#include "platform/linux/x11_window_focus.h"

#include <gtk/gtk.h>

#include <optional>

#ifdef GDK_WINDOWING_X11
// Xlib's macros (None, Bool, ...) must come after GTK's names.
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#endif

namespace zindle {
namespace {

constexpr const char* kActiveWindowAtom = "_NET_ACTIVE_WINDOW";
constexpr const char* kCheckAtom = "_NET_SUPPORTING_WM_CHECK";

#ifdef GDK_WINDOWING_X11
// The one window a property of `window` names; nothing when it is missing, of another
// form, or the window itself is gone.
std::optional<Window> windowProperty(GdkDisplay* display, Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  const int status = XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), window,
                                        gdk_x11_get_xatom_by_name_for_display(display, name), 0, 1,
                                        False, XA_WINDOW, &type, &format, &count, &after, &data);
  const bool failed = gdk_x11_display_error_trap_pop(display) != 0 || status != Success;
  std::optional<Window> named;
  if (!failed && data && type == XA_WINDOW && format == 32 && count == 1)
    named = *reinterpret_cast<const Window*>(data);
  if (data)
    XFree(data);
  return named;
}
#endif

} // namespace

struct X11WindowFocus::Filter {
#ifdef GDK_WINDOWING_X11
  static GdkFilterReturn rootEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11WindowFocus*>(data);
    const auto* event = static_cast<const XEvent*>(xevent);
    if (event->type != PropertyNotify || !self->changed_)
      return GDK_FILTER_CONTINUE;
    GdkDisplay* display = gdk_x11_lookup_xdisplay(event->xproperty.display);
    if (display &&
        event->xproperty.atom == gdk_x11_get_xatom_by_name_for_display(display, kActiveWindowAtom))
      self->changed_();
    return GDK_FILTER_CONTINUE;
  }
#endif
};

X11WindowFocus::~X11WindowFocus() {
#ifdef GDK_WINDOWING_X11
  if (watching_)
    gdk_window_remove_filter(gdk_get_default_root_window(), Filter::rootEvent, this);
#endif
}

void X11WindowFocus::start() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (watching_ || !display || !GDK_IS_X11_DISPLAY(display))
    return;
  watching_ = true;
  GdkWindow* root = gdk_get_default_root_window();
  gdk_window_set_events(
      root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(root, Filter::rootEvent, this);
#endif
}

ActiveWindow X11WindowFocus::activeWindow() const {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display))
    return ActiveWindow::unknown;
  // What a window manager left there says nothing once it is gone: its check window
  // must name itself (as GDK's own test does, but asked afresh each time).
  const std::optional<Window> check = windowProperty(display, GDK_ROOT_WINDOW(), kCheckAtom);
  if (!check || *check == 0 || windowProperty(display, *check, kCheckAtom) != check)
    return ActiveWindow::unknown;
  const std::optional<Window> active =
      windowProperty(display, GDK_ROOT_WINDOW(), kActiveWindowAtom);
  if (!active)
    return ActiveWindow::unknown;
  if (*active == 0)
    return ActiveWindow::none;
  // Every toplevel of this process: the application's windows, its dialogs and
  // choosers, the launcher.
  GList* toplevels = gtk_window_list_toplevels();
  bool ours = false;
  for (GList* it = toplevels; it && !ours; it = it->next) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(it->data));
    ours = window && GDK_IS_X11_WINDOW(window) && GDK_WINDOW_XID(window) == *active;
  }
  g_list_free(toplevels);
  return ours ? ActiveWindow::ours : ActiveWindow::another;
#else
  return ActiveWindow::unknown;
#endif
}

} // namespace zindle
