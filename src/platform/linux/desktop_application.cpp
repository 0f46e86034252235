#include "platform/linux/desktop_application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <thread>
#include <utility>

namespace zindle {
namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Marks a toplevel whose focus changes are already watched.
constexpr const char* kWatchedKey = "zindle-focus-watched";

// A menu of ours on screen holds the keyboard grab, so none of our windows is active
// meanwhile. Its toplevel is a popup window whose child is the menu; tooltips are
// popups too, and say nothing of the focus.
bool isOpenMenu(GtkWindow* window) {
  if (gtk_window_get_window_type(window) != GTK_WINDOW_POPUP ||
      !gtk_widget_get_mapped(GTK_WIDGET(window)))
    return false;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  return child && GTK_IS_MENU(child);
}

} // namespace

// The quit signals on a main context of their own, turned by a thread of its own.
// GLib tells every watch of a signal, so the main loop's own watches still hear it.
struct DesktopApplication::SignalWatch {
  explicit SignalWatch(DesktopApplication& app)
      : context(g_main_context_new()), loop(g_main_loop_new(context, FALSE)) {
    for (int signal : kQuitSignals) {
      GSource* source = g_unix_signal_source_new(signal);
      g_source_set_callback(
          source,
          [](gpointer data) -> gboolean {
            static_cast<DesktopApplication*>(data)->tellQuitRequested();
            return G_SOURCE_CONTINUE;
          },
          &app, nullptr);
      g_source_attach(source, context);
      g_source_unref(source);
    }
    thread = std::thread([this] { g_main_loop_run(loop); });
  }
  ~SignalWatch() {
    g_main_context_invoke(
        context,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop);
    thread.join();
    g_main_loop_unref(loop);
    g_main_context_unref(context); // destroys the watches
  }

  GMainContext* context;
  GMainLoop* loop;
  std::thread thread;
};

DesktopApplication::DesktopApplication(const std::string& applicationId)
    : app_(gtk_application_new(
          g_application_id_is_valid(applicationId.c_str()) ? applicationId.c_str() : nullptr,
          G_APPLICATION_DEFAULT_FLAGS)) {
  g_signal_connect(app_, "startup", G_CALLBACK(onStartup), this);
  g_signal_connect(app_, "activate", G_CALLBACK(onActivate), this);
  g_signal_connect(app_, "shutdown", G_CALLBACK(onShutdown), this);
  g_signal_connect(app_, "window-added", G_CALLBACK(onWindowAdded), this);
}

DesktopApplication::~DesktopApplication() {
  signalWatch_.reset();
  for (unsigned& source : signalSources_) {
    if (source != 0)
      g_source_remove(source);
  }
  if (activationIdle_ != 0)
    g_source_remove(activationIdle_);
  if (releaseIdle_ != 0)
    g_source_remove(releaseIdle_);
  if (deactivationTimer_ != 0)
    g_source_remove(deactivationTimer_);
  // Every toplevel, not just the application's: dialogs and menus are watched too.
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it; it = it->next) {
    g_signal_handlers_disconnect_by_data(it->data, this);
    g_object_set_data(G_OBJECT(it->data), kWatchedKey, nullptr);
  }
  g_list_free(toplevels);
  g_signal_handlers_disconnect_by_data(app_, this);
  g_object_unref(app_);
}

int DesktopApplication::run(int argc, char** argv) {
  // The launcher is placed, kept above and dragged one to one only through X11; on a
  // Wayland session that means XWayland, with Wayland itself as the fallback.
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr,
                 "zindle: no graphical display is available (set DISPLAY or WAYLAND_DISPLAY)\n");
    return 1;
  }
  return g_application_run(G_APPLICATION(app_), argc, argv);
}

void DesktopApplication::onStartup(void* app, void* data) {
  auto* self = static_cast<DesktopApplication*>(data);
  // An accessory runs on with no window open; only a quit ends it.
  g_application_hold(G_APPLICATION(app));
  for (int i = 0; i < 3; ++i)
    self->signalSources_[i] = g_unix_signal_add(kQuitSignals[i], onQuitSignal, self);
  self->signalWatch_ = std::make_unique<SignalWatch>(*self);
  self->windowFocus_.setChangeHandler([self] { self->scheduleActivationCheck(); });
  self->windowFocus_.start();
}

void DesktopApplication::onShutdown(void*, void* data) {
  auto* self = static_cast<DesktopApplication*>(data);
  if (self->launched_ && self->delegate_)
    self->delegate_->applicationWillTerminate();
}

void DesktopApplication::onActivate(void*, void* data) {
  auto* self = static_cast<DesktopApplication*>(data);
  if (!self->launched_) {
    self->launched_ = true;
    if (self->delegate_)
      self->delegate_->applicationDidFinishLaunching();
    return;
  }
  if (self->eventsHeld_) {
    self->reopenWaiting_ = true;
    return;
  }
  self->reopen();
}

void DesktopApplication::reopen() {
  // Started again: the running instance comes forward.
  if (delegate_ && !delegate_->applicationShouldHandleReopen())
    return;
  if (GtkWindow* window = gtk_application_get_active_window(app_))
    gtk_window_present(window);
}

void DesktopApplication::holdEvents(bool held) {
  if (eventsHeld_ == held)
    return;
  eventsHeld_ = held;
  if (held || releaseIdle_ != 0)
    return;
  releaseIdle_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<DesktopApplication*>(data);
        self->releaseIdle_ = 0;
        if (self->eventsHeld_)
          return G_SOURCE_REMOVE; // held again: told on the next release
        if (std::exchange(self->quitWaiting_, false))
          self->terminate();
        if (std::exchange(self->reopenWaiting_, false))
          self->reopen();
        self->scheduleActivationCheck();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void DesktopApplication::onWindowAdded(void*, GtkWindow* window, void* data) {
  auto* self = static_cast<DesktopApplication*>(data);
  self->watchToplevels();
  if (!self->accessory_)
    return;
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
}

// Watches the focus of every toplevel of this process, the application's windows and
// those it does not list (a file chooser's own dialog, a menu's popup window).
void DesktopApplication::watchToplevels() {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it; it = it->next) {
    GObject* window = G_OBJECT(it->data);
    if (g_object_get_data(window, kWatchedKey))
      continue;
    g_object_set_data(window, kWatchedKey, GINT_TO_POINTER(1));
    g_signal_connect(window, "notify::is-active", G_CALLBACK(onActiveChanged), this);
    g_signal_connect(window, "map", G_CALLBACK(onToplevelMapChanged), this);
    g_signal_connect(window, "unmap", G_CALLBACK(onToplevelUnmapped), this);
  }
  g_list_free(toplevels);
}

void DesktopApplication::onActiveChanged(void* window, void*, void* data) {
  auto* self = static_cast<DesktopApplication*>(data);
  if (gtk_window_is_active(GTK_WINDOW(window)))
    self->focusedWindow_ = window;
  self->scheduleActivationCheck();
}

void DesktopApplication::onToplevelMapChanged(void*, void* data) {
  static_cast<DesktopApplication*>(data)->scheduleActivationCheck();
}

void DesktopApplication::onToplevelUnmapped(void* window, void* data) {
  auto* self = static_cast<DesktopApplication*>(data);
  // The focus it held is on its way to another window of ours, perhaps by way of
  // another application's.
  if (window == self->focusedWindow_) {
    self->focusedWindow_ = nullptr;
    self->settle_.focusedWindowClosed(Duration(g_get_monotonic_time() / 1e6));
  }
  self->scheduleActivationCheck();
}

ActivationSettle::Verdict DesktopApplication::verdict() const {
  return settle_.verdict(holdsFocus(), Duration(g_get_monotonic_time() / 1e6));
}

void DesktopApplication::cancelDeactivation() {
  if (deactivationTimer_ == 0)
    return;
  g_source_remove(deactivationTimer_);
  deactivationTimer_ = 0;
}

void DesktopApplication::scheduleActivationCheck() {
  if (activationCheckPending_)
    return;
  activationCheckPending_ = true;
  if (mainQueue_)
    mainQueue_->async([this] { activationSettled(); });
  else
    activationIdle_ = g_idle_add_full(G_PRIORITY_DEFAULT, onActivationSettled, this, nullptr);
}

int DesktopApplication::onActivationSettled(void* data) {
  auto* self = static_cast<DesktopApplication*>(data);
  self->activationIdle_ = 0;
  self->activationSettled();
  return G_SOURCE_REMOVE;
}

void DesktopApplication::activationSettled() {
  activationCheckPending_ = false;
  watchToplevels();
  if (!launched_ || !delegate_ || eventsHeld_)
    return;
  switch (verdict()) {
  case ActivationSettle::Verdict::active:
    cancelDeactivation();
    if (reportedActive_)
      return;
    reportedActive_ = true;
    delegate_->applicationDidBecomeActive();
    return;
  case ActivationSettle::Verdict::inactive:
    cancelDeactivation();
    if (!reportedActive_)
      return;
    reportedActive_ = false;
    delegate_->applicationDidResignActive();
    return;
  case ActivationSettle::Verdict::settling:
    // The focus left our windows and menus: it counts once nothing of ours took it back.
    if (reportedActive_ && deactivationTimer_ == 0)
      deactivationTimer_ = g_timeout_add(kDeactivationSettleMs, onDeactivationSettled, this);
    return;
  }
}

int DesktopApplication::onDeactivationSettled(void* data) {
  auto* self = static_cast<DesktopApplication*>(data);
  self->deactivationTimer_ = 0;
  if (self->holdsFocus() || !self->reportedActive_)
    return G_SOURCE_REMOVE;
  self->reportedActive_ = false;
  self->delegate_->applicationDidResignActive();
  return G_SOURCE_REMOVE;
}

int DesktopApplication::onQuitSignal(void* data) {
  auto* self = static_cast<DesktopApplication*>(data);
  if (self->eventsHeld_)
    self->quitWaiting_ = true;
  else
    self->terminate();
  return G_SOURCE_CONTINUE;
}

bool DesktopApplication::isActive() const {
  switch (verdict()) {
  case ActivationSettle::Verdict::active:
    return true;
  case ActivationSettle::Verdict::inactive:
    return false;
  case ActivationSettle::Verdict::settling:
    break;
  }
  // A loss of the focus that has not settled yet is no deactivation.
  return reportedActive_;
}

bool DesktopApplication::holdsFocus() const {
  GList* toplevels = gtk_window_list_toplevels();
  bool holds = false;
  for (GList* it = toplevels; it && !holds; it = it->next) {
    GtkWindow* window = GTK_WINDOW(it->data);
    holds = gtk_window_is_active(window) || isOpenMenu(window);
  }
  g_list_free(toplevels);
  return holds;
}

void DesktopApplication::setQuitRequestObserver(std::function<void()> observer) {
  std::lock_guard lock(observerMutex_);
  quitObserver_ = std::move(observer);
}

void DesktopApplication::tellQuitRequested() {
  std::lock_guard lock(observerMutex_);
  if (quitObserver_)
    quitObserver_();
}

void DesktopApplication::terminate() {
  tellQuitRequested();
  const TerminateReply reply =
      delegate_ ? delegate_->applicationShouldTerminate() : TerminateReply::now;
  switch (reply) {
  case TerminateReply::now:
    quit();
    break;
  case TerminateReply::later:
    awaitingReply_ = true;
    break;
  case TerminateReply::cancel:
    break;
  }
}

void DesktopApplication::replyToApplicationShouldTerminate(bool quit) {
  if (!awaitingReply_)
    return;
  awaitingReply_ = false;
  if (quit)
    this->quit();
}

void DesktopApplication::quit() {
  // A modal dialog's nested loop would hold the quit until someone answered it.
  GList* windows = g_list_copy(gtk_application_get_windows(app_));
  for (GList* it = windows; it; it = it->next) {
    if (GTK_IS_DIALOG(it->data) && gtk_window_get_modal(GTK_WINDOW(it->data)))
      gtk_dialog_response(GTK_DIALOG(it->data), GTK_RESPONSE_DELETE_EVENT);
  }
  g_list_free(windows);
  g_application_quit(G_APPLICATION(app_));
}

} // namespace zindle
