// The application's activation under a window manager that names the active window
// (Openbox, on a display of this test's own): the focus going to another
// application's window deactivates at once, while the focus coming back to the
// panel from a dialog of ours that closed does not, even by way of that window.
#include "platform/linux/desktop_application.h"
#include "support/application_steps.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <csignal>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Xlib's macros (None, Bool, ...) must come after the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace zindle::window_manager_activation_test {
namespace {

using namespace std::chrono_literals;

// Openbox on the test's display, for as long as it lives, and what it says of the
// focus, read and asked through a connection of its own as a pager would.
class WindowManager {
public:
  WindowManager() : x_(XOpenDisplay(nullptr)) {
    if (!x_)
      return;
    char program[] = "openbox";
    char option[] = "--sm-disable";
    char* argv[] = {program, option, nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &pid_,
                       &error)) {
      g_clear_error(&error);
      return;
    }
    for (int tries = 0; tries < 400 && !running_; ++tries) {
      running_ = rootWindow("_NET_SUPPORTING_WM_CHECK") != 0;
      if (!running_)
        g_usleep(50'000);
    }
  }
  ~WindowManager() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (x_)
      XCloseDisplay(x_);
  }
  bool running() const { return running_; }

  // The window it names as active.
  Window active() const { return rootWindow("_NET_ACTIVE_WINDOW"); }
  // Asks it to activate `window`, as a pager or a task switcher does.
  void activate(Window window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: always obeyed
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, DefaultRootWindow(x_), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(x_);
  }

private:
  Window rootWindow(const char* name) const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window window = 0;
    if (XGetWindowProperty(x_, DefaultRootWindow(x_), XInternAtom(x_, name, False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
      window = *reinterpret_cast<Window*>(data);
    if (data)
      XFree(data);
    return window;
  }

  Display* x_;
  GPid pid_ = 0;
  bool running_ = false;
};

Window xidOf(GtkWidget* window) {
  return GDK_WINDOW_XID(gtk_widget_get_window(window));
}

// A request made in the moments after the user switched to another application is
// not granted: isActive() is false as soon as the focus is known to be there.
TEST(WindowManagerActivation, AnotherApplicationsWindowDeactivatesAtOnce) {
  WindowManager manager;
  ASSERT_TRUE(manager.running()) << "Openbox did not take the display";
  DesktopApplication app("local.tindlebox.test.switch");
  test::RecordingDelegate delegate;
  delegate.reply = TerminateReply::now;
  app.setDelegate(&delegate);
  GtkWidget* panel = nullptr;
  GtkWidget* dialog = nullptr;
  int peerInput = -1;
  Window peer = 0, closed = 0;
  int stage = 0, ticks = 0;
  bool passedThroughPeer = false;
  std::vector<bool> whilePassing, onSwitch;

  delegate.launched = [&] {
    char program[] = ZINDLE_CLIPBOARD_PEER;
    char mode[] = "window";
    char* argv[] = {program, mode, nullptr};
    EXPECT_TRUE(g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                                         nullptr, &peerInput, nullptr, nullptr, nullptr));
  };
  const auto ours = [&](Window window) {
    return (panel && window == xidOf(panel)) ||
           (dialog && gtk_widget_get_realized(dialog) && window == xidOf(dialog));
  };
  std::function<bool()> step = [&] {
    ++ticks;
    switch (stage) {
    case 0: // the other application's window has the focus: the panel takes it
      if (manager.active() == 0)
        return true;
      peer = manager.active();
      panel = gtk_application_window_new(app.gtkApplication());
      gtk_widget_show(panel);
      stage = 1;
      return true;
    case 1:
      manager.activate(xidOf(panel));
      if (delegate.activations != std::vector<std::string>{"active"})
        return true;
      dialog = gtk_dialog_new();
      gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(panel));
      gtk_window_set_application(GTK_WINDOW(dialog), app.gtkApplication());
      gtk_widget_show(dialog);
      stage = 2;
      return true;
    case 2: // the dialog has it, and closes
      manager.activate(xidOf(dialog));
      if (!gtk_window_is_active(GTK_WINDOW(dialog)))
        return true;
      closed = xidOf(dialog);
      gtk_widget_destroy(dialog);
      dialog = nullptr;
      gdk_display_sync(gdk_display_get_default());
      stage = 3;
      return true;
    case 3: // once the window manager took the close in, the focus goes back to the
            // panel by way of the other application's window
      if (manager.active() == closed)
        return true;
      manager.activate(peer);
      stage = 4;
      ticks = 0;
      return true;
    case 4:
      if (manager.active() == peer && !gtk_window_is_active(GTK_WINDOW(panel))) {
        passedThroughPeer = true;
        whilePassing.push_back(app.isActive());
      } else if (ticks < 50) {
        return true;
      }
      manager.activate(xidOf(panel));
      stage = 5;
      return true;
    case 5:
      if (!gtk_window_is_active(GTK_WINDOW(panel)))
        return true;
      stage = 6;
      ticks = 0;
      return true;
    case 6: // settled on the panel; then the user switches to the other application
      if (ticks < static_cast<int>(DesktopApplication::kDeactivationSettleMs / 20) + 5)
        return true;
      manager.activate(peer);
      stage = 7;
      return true;
    case 7:
      if (ours(manager.active()) || gtk_window_is_active(GTK_WINDOW(panel)))
        return true;
      onSwitch.push_back(app.isActive());
      stage = 8;
      return true;
    case 8:
      if (delegate.activations.size() < 2)
        return true;
      stage = 9;
      app.terminate();
      return false;
    }
    return false;
  };
  EXPECT_EQ(test::runSteps(app, step, 60s, "the scenario did not finish"), 0);
  if (peerInput >= 0)
    close(peerInput);
  if (panel)
    gtk_widget_destroy(panel);
  EXPECT_EQ(stage, 9);
  EXPECT_TRUE(passedThroughPeer) << "the window manager never named the other window";
  EXPECT_EQ(whilePassing, std::vector<bool>(whilePassing.size(), true));
  EXPECT_EQ(onSwitch, std::vector<bool>{false}) << "active in the moment after the switch";
  EXPECT_EQ(delegate.activations, (std::vector<std::string>{"active", "inactive"}));
}

} // namespace
} // namespace zindle::window_manager_activation_test
