// The desktop application in a private session bus: one instance per session, quit
// requests that wait for the delegate, and a clear refusal without a display. Each
// test forks before this process has touched GTK or the bus.
#include "platform/linux/desktop_application.h"
#include "platform/linux/glib_scheduler.h"
#include "platform/linux/gtk_alerts.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <csignal>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zindle {
namespace {

constexpr const char* kApplicationId = "local.tindlebox.test.single";

struct Delegate : ApplicationDelegate {
  void applicationDidBecomeActive() override { activations.push_back("active"); }
  void applicationDidResignActive() override { activations.push_back("inactive"); }
  void applicationDidFinishLaunching() override {
    ++launches;
    if (launched)
      launched();
  }
  TerminateReply applicationShouldTerminate() override {
    ++quitRequests;
    return reply;
  }
  bool applicationShouldHandleReopen() override {
    ++reopens;
    return true;
  }

  int launches = 0;
  int quitRequests = 0;
  int reopens = 0;
  TerminateReply reply = TerminateReply::later;
  std::function<void()> launched;
  std::vector<std::string> activations;
};

int runApplication(DesktopApplication& app) {
  char name[] = "zindle-test";
  char* argv[] = {name, nullptr};
  return app.run(1, argv);
}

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
  const guint stepper = g_timeout_add(
      20, [](gpointer data) -> gboolean { return (*static_cast<std::function<bool()>*>(data))(); },
      &step);
  const guint watchdog = g_timeout_add_seconds(
      60,
      [](gpointer app) -> gboolean {
        ADD_FAILURE() << "the scenario did not finish";
        g_application_quit(G_APPLICATION(app));
        return G_SOURCE_REMOVE;
      },
      first.gtkApplication());

  EXPECT_EQ(runApplication(first), 0);
  g_source_remove(watchdog);
  if (stage < 3)
    g_source_remove(stepper);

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
  const guint watchdog = g_timeout_add_seconds(
      60,
      [](gpointer app) -> gboolean {
        ADD_FAILURE() << "the alert held the quit";
        g_application_quit(G_APPLICATION(app));
        return G_SOURCE_REMOVE;
      },
      app.gtkApplication());

  EXPECT_EQ(runApplication(app), 0);
  g_source_remove(watchdog);
  EXPECT_TRUE(alertReturned);
  EXPECT_EQ(delegate.quitRequests, 1);
}

// The focus going from the panel to another window of the application (the password
// dialog) is no change; going to a window of another application is.
TEST(DesktopApplication, ActivationIsToldOnceTheFocusSettles) {
  DesktopApplication app("local.tindlebox.test.activation");
  Delegate delegate;
  delegate.reply = TerminateReply::now;
  app.setDelegate(&delegate);
  GtkWidget* panel = nullptr;
  GtkWidget* dialog = nullptr;
  GtkWidget* stranger = nullptr; // a window that is not the application's
  int stage = 0, settleTurns = 0;
  std::vector<std::string> whileOnDialog;

  delegate.launched = [&] {
    stranger = gtk_window_new(GTK_WINDOW_TOPLEVEL);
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
    case 1: // the dialog has it, for a few more turns
      if (!gtk_window_is_active(GTK_WINDOW(dialog)) || ++settleTurns < 10)
        return true;
      whileOnDialog = delegate.activations;
      gtk_widget_show(stranger);
      gtk_window_present(GTK_WINDOW(stranger));
      stage = 2;
      return true;
    case 2:
      if (delegate.activations.size() < 2)
        return true;
      stage = 3;
      app.terminate();
      return false;
    }
    return false;
  };
  const guint stepper = g_timeout_add(
      20, [](gpointer data) -> gboolean { return (*static_cast<std::function<bool()>*>(data))(); },
      &step);
  const guint watchdog = g_timeout_add_seconds(
      30,
      [](gpointer app) -> gboolean {
        ADD_FAILURE() << "the focus never settled";
        g_application_quit(G_APPLICATION(app));
        return G_SOURCE_REMOVE;
      },
      app.gtkApplication());

  EXPECT_EQ(runApplication(app), 0);
  g_source_remove(watchdog);
  if (stage < 3)
    g_source_remove(stepper);
  EXPECT_EQ(whileOnDialog, std::vector<std::string>{"active"});
  EXPECT_EQ(delegate.activations, (std::vector<std::string>{"active", "inactive"}));
  if (stranger)
    gtk_widget_destroy(stranger);
}

} // namespace
} // namespace zindle
