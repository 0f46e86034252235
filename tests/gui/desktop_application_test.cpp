// The desktop application in a private session bus: one instance per session, quit
// requests that wait for the delegate, and a clear refusal without a display. Each
// test forks before this process has touched GTK or the bus.
#include "platform/linux/desktop_application.h"
#include "platform/linux/glib_scheduler.h"
#include "platform/linux/gtk_alerts.h"
#include "support/application_steps.h"

#include <gtest/gtest.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zindle::desktop_application_test {
namespace {

constexpr const char* kApplicationId = "local.tindlebox.test.single";

using Delegate = test::RecordingDelegate;
using test::runApplication;
using test::runSteps;
using namespace std::chrono_literals;

TEST(DesktopApplication, WithoutADisplayItSaysSoAndFails) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    DesktopApplication app(kApplicationId);
    Delegate delegate;
    app.setDelegate(&delegate);
    const int status = runApplication(app);
    _exit(status == 1 && delegate.launches == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(DesktopApplication, ASecondStartPresentsTheFirstAndQuittingWaitsForTheDelegate) {
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(go[1]);
    char byte;
    if (read(go[0], &byte, 1) != 1)
      _exit(2);
    DesktopApplication second(kApplicationId);
    Delegate delegate;
    second.setDelegate(&delegate);
    const int status = runApplication(second);
    _exit(status == 0 && delegate.launches == 0 ? 0 : 1);
  }
  close(go[0]);

  DesktopApplication first(kApplicationId);
  first.setAccessory();
  Delegate delegate;
  first.setDelegate(&delegate);

  GtkWidget* window = nullptr;
  int childStatus = -1;
  bool presented = false, stayedAfterRefusal = false;
  int stage = 0;

  delegate.launched = [&] {
    window = gtk_application_window_new(first.gtkApplication()); // not shown
    EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(GTK_WINDOW(window)));
    g_child_watch_add(
        child, [](GPid, gint status, gpointer data) { *static_cast<int*>(data) = status; },
        &childStatus);
    EXPECT_EQ(write(go[1], "x", 1), 1);
  };

  // Steps through the scenario as the loop turns.
  std::function<bool()> step = [&] {
    switch (stage) {
    case 0: // the second start has handed over and ended
      if (childStatus == -1 || !window || !gtk_widget_get_visible(window))
        return true;
      presented = true;
      raise(SIGTERM);
      stage = 1;
      return true;
    case 1: // SIGTERM asked the delegate; it refuses
      if (delegate.quitRequests != 1)
        return true;
      first.replyToApplicationShouldTerminate(false);
      stage = 2;
      return true;
    case 2: // still running; ask again and agree
      stayedAfterRefusal = true;
      first.terminate();
      EXPECT_EQ(delegate.quitRequests, 2);
      first.replyToApplicationShouldTerminate(true);
      stage = 3;
      return false;
    }
    return false;
  };
  EXPECT_EQ(runSteps(first, step, 60s, "the scenario did not finish"), 0);

  EXPECT_EQ(delegate.launches, 1);
  EXPECT_EQ(delegate.reopens, 1) << "the second start asks the delegate first";
  EXPECT_TRUE(presented);
  EXPECT_TRUE(stayedAfterRefusal);
  EXPECT_EQ(stage, 3);
  EXPECT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0)
      << "the second start neither launched nor failed";
  if (window)
    gtk_widget_destroy(window);
}

// While the launch holds the events (it turns the loop as it reads), a start again and
// a quit signal reach the delegate only once they are released.
TEST(DesktopApplication, WhatArrivesWhileEventsAreHeldIsToldOnceReleased) {
  DesktopApplication app("local.tindlebox.test.held");
  Delegate delegate;
  delegate.reply = TerminateReply::now;
  app.setDelegate(&delegate);
  int quitsWhileHeld = -1, reopensWhileHeld = -1;
  delegate.launched = [&] {
    app.holdEvents(true);
    // A second source on the signal tells when the loop has taken it.
    bool signalled = false;
    const guint watch = g_unix_signal_add(
        SIGTERM,
        [](gpointer data) -> gboolean {
          *static_cast<bool*>(data) = true;
          return G_SOURCE_CONTINUE;
        },
        &signalled);
    raise(SIGTERM);
    g_application_activate(G_APPLICATION(app.gtkApplication())); // started again
    while (!signalled)
      g_main_context_iteration(nullptr, TRUE);
    g_source_remove(watch);
    quitsWhileHeld = delegate.quitRequests;
    reopensWhileHeld = delegate.reopens;
    app.holdEvents(false);
  };
  EXPECT_EQ(runSteps(app, nullptr, 60s, "what waited was never told"), 0);
  EXPECT_EQ(delegate.launches, 1);
  EXPECT_EQ(quitsWhileHeld, 0);
  EXPECT_EQ(reopensWhileHeld, 0);
  EXPECT_EQ(delegate.quitRequests, 1);
  EXPECT_EQ(delegate.reopens, 1);
}

// A signal that arrives while a launch alert waits for the user still quits.
TEST(DesktopApplication, AQuitRequestEndsAnAlertThatIsUp) {
  DesktopApplication app("local.tindlebox.test.alert");
  GLibScheduler scheduler;
  GtkAlerts alerts(scheduler, app.gtkApplication());
  Delegate delegate;
  delegate.reply = TerminateReply::now;
  bool alertReturned = false;
  delegate.launched = [&] {
    g_timeout_add(
        200,
        [](gpointer) -> gboolean {
          raise(SIGTERM);
          return G_SOURCE_REMOVE;
        },
        nullptr);
    alerts.showModal("Zindle", "저장 키를 읽을 수 없어요.");
    alertReturned = true;
  };
  app.setDelegate(&delegate);
  EXPECT_EQ(runSteps(app, nullptr, 60s, "the alert held the quit"), 0);
  EXPECT_TRUE(alertReturned);
  EXPECT_EQ(delegate.quitRequests, 1);
}

// The focus going from the panel to another window of the application (the password
// dialog) is no change; going to a window of another application is, once it stays.
TEST(DesktopApplication, ActivationIsToldOnceTheFocusSettles) {
  DesktopApplication app("local.tindlebox.test.activation");
  Delegate delegate;
  delegate.reply = TerminateReply::now;
  app.setDelegate(&delegate);
  GtkWidget* panel = nullptr;
  GtkWidget* dialog = nullptr;
  int peerInput = -1; // the other application's window lives while this stays open
  int stage = 0, settleTurns = 0;
  std::vector<std::string> whileOnDialog;

  delegate.launched = [&] {
    panel = gtk_application_window_new(app.gtkApplication());
    gtk_widget_show(panel);
    gtk_window_present(GTK_WINDOW(panel));
  };
  std::function<bool()> step = [&] {
    switch (stage) {
    case 0: // the panel has the focus
      if (delegate.activations != std::vector<std::string>{"active"})
        return true;
      dialog = gtk_dialog_new();
      gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(panel));
      gtk_window_set_application(GTK_WINDOW(dialog), app.gtkApplication());
      gtk_widget_show(dialog);
      gtk_window_present(GTK_WINDOW(dialog));
      stage = 1;
      return true;
    case 1: { // the dialog has it, for a few more turns
      if (!gtk_window_is_active(GTK_WINDOW(dialog)) || ++settleTurns < 10)
        return true;
      whileOnDialog = delegate.activations;
      char peer[] = ZINDLE_CLIPBOARD_PEER;
      char mode[] = "window";
      char* argv[] = {peer, mode, nullptr};
      EXPECT_TRUE(g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr,
                                           nullptr, nullptr, &peerInput, nullptr, nullptr,
                                           nullptr));
      stage = 2;
      return true;
    }
    case 2:
      if (delegate.activations.size() < 2)
        return true;
      stage = 3;
      app.terminate();
      return false;
    }
    return false;
  };
  EXPECT_EQ(runSteps(app, step, 30s, "the focus never settled"), 0);
  if (peerInput >= 0)
    close(peerInput);
  EXPECT_EQ(whileOnDialog, std::vector<std::string>{"active"});
  EXPECT_EQ(delegate.activations, (std::vector<std::string>{"active", "inactive"}));
}

// What finishes as one of the application's dialogs answers, or as an item of its
// menu runs, sees the application active, though at that moment the dialog is gone
// and the menu still holds the keyboard grab; the focus coming back to the panel
// afterwards was never a deactivation.
TEST(DesktopApplication, ADialogOrMenuAnsweringLeavesTheApplicationActive) {
  DesktopApplication app("local.tindlebox.test.answers");
  Delegate delegate;
  delegate.reply = TerminateReply::now;
  app.setDelegate(&delegate);
  GtkWidget* panel = nullptr;
  GtkWidget* menu = nullptr;
  GtkWidget* item = nullptr;
  int stage = 0, ticks = 0;
  std::vector<bool> seen; // isActive() as the dialog answered, as the menu item ran
  std::function<void()> record = [&] { seen.push_back(app.isActive()); };

  // Settle turns: long enough that an unsettled deactivation would have been told.
  const int settleTicks = static_cast<int>(DesktopApplication::kDeactivationSettleMs / 20) + 10;
  delegate.launched = [&] {
    panel = gtk_application_window_new(app.gtkApplication());
    gtk_widget_show(panel);
    gtk_window_present(GTK_WINDOW(panel));
  };
  std::function<bool()> step = [&] {
    ++ticks;
    switch (stage) {
    case 0: { // the panel has the focus: a dialog takes it
      if (delegate.activations != std::vector<std::string>{"active"})
        return true;
      GtkWidget* dialog = gtk_dialog_new();
      gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(panel));
      gtk_window_set_application(GTK_WINDOW(dialog), app.gtkApplication());
      g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int, gpointer data) {
                         gtk_widget_destroy(GTK_WIDGET(dialog));
                         auto* step = static_cast<std::function<void()>*>(data);
                         (*step)();
                       }),
                       &record);
      gtk_widget_show(dialog);
      gtk_window_present(GTK_WINDOW(dialog));
      g_object_set_data(G_OBJECT(panel), "dialog", dialog);
      stage = 1;
      ticks = 0;
      return true;
    }
    case 1: { // the dialog has held it past the settle time: it answers
      auto* dialog = GTK_DIALOG(g_object_get_data(G_OBJECT(panel), "dialog"));
      if (!gtk_window_is_active(GTK_WINDOW(dialog)) || ticks < settleTicks)
        return true;
      gtk_dialog_response(dialog, GTK_RESPONSE_OK);
      // As a window manager would, some moments later: the focus back to the panel.
      g_timeout_add(
          100,
          [](gpointer panel) -> gboolean {
            gtk_window_present(GTK_WINDOW(panel));
            return G_SOURCE_REMOVE;
          },
          panel);
      stage = 2;
      ticks = 0;
      return true;
    }
    case 2: // back on the panel: a menu opens
      if (!gtk_window_is_active(GTK_WINDOW(panel)) || ticks < settleTicks)
        return true;
      menu = gtk_menu_new();
      item = gtk_menu_item_new_with_label("그룹");
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
      gtk_widget_show_all(menu);
      g_signal_connect_swapped(item, "activate", G_CALLBACK(+[](gpointer data) {
                                 (*static_cast<std::function<void()>*>(data))();
                               }),
                               &record);
      gtk_menu_popup_at_widget(GTK_MENU(menu), panel, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
      stage = 3;
      ticks = 0;
      return true;
    case 3: // the menu has been open past the settle time: its item is chosen
      if (!gtk_widget_get_mapped(menu) || ticks < settleTicks)
        return true;
      gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), item, TRUE);
      stage = 4;
      ticks = 0;
      return true;
    case 4:
      if (ticks < settleTicks)
        return true;
      stage = 5;
      app.terminate();
      return false;
    }
    return false;
  };
  EXPECT_EQ(runSteps(app, step, 30s, "the scenario did not finish"), 0);
  EXPECT_EQ(stage, 5);
  EXPECT_EQ(seen, (std::vector<bool>{true, true}));
  EXPECT_EQ(delegate.activations, std::vector<std::string>{"active"});
  if (menu)
    gtk_widget_destroy(menu);
}

} // namespace
} // namespace zindle::desktop_application_test
