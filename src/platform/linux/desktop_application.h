// The desktop application over GtkApplication. Its identifier makes it the single
// instance of the session: a second start hands over to the running one, whose
// delegate shows itself (or, if it leaves that to the platform, whose active window
// is presented), and exits. It keeps running without windows, launches
// its delegate on the first activation, and takes SIGINT, SIGTERM and SIGHUP as quit
// requests; its delegate hears of the end at "shutdown". Quitting also answers any
// modal dialog of the application, so an alert left up cannot hold the quit. As an
// accessory it keeps its windows out of the taskbar and pager.
//
// The application is active while the focus is in any window of this process (the
// panel, a card window, a dialog, a file chooser) or one of its menus is open. The
// focus passing between them is no deactivation: a window that closes hands the focus
// back through the window manager some moments later, and a menu holds the keyboard
// grab until after its item ran. So a loss of the focus counts only once it has
// lasted `kDeactivationSettleMs` with no window or menu of ours taking it back; until
// then `isActive()` stays true, and what finishes as a dialog or menu answers sees
// the application as active. Once the window manager names another application's
// window as active, though, the application is inactive at once, unless a window of
// ours that held the focus has just closed (platform/activation_settle.h). Becoming
// active is told on the next turn of the main queue (of the main loop without one).
//
// Every quit request is told at once to an observer, before the delegate is asked.
// Signals are also heard on a thread of their own, so the observer learns of one even
// while the main thread waits on something that does not turn the main loop, such as
// a keychain prompt, and can end that wait.
#pragma once

#include "platform/activation_settle.h"
#include "platform/application.h"
#include "platform/linux/x11_window_focus.h"
#include "platform/main_queue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;

namespace zindle {

class DesktopApplication final : public Application {
public:
  // How long the focus must stay outside the application's windows and menus before
  // the application counts as inactive.
  static constexpr unsigned kDeactivationSettleMs =
      static_cast<unsigned>(ActivationSettle::kSettle.count() * 1000);

  explicit DesktopApplication(const std::string& applicationId);
  ~DesktopApplication() override;
  DesktopApplication(const DesktopApplication&) = delete;
  DesktopApplication& operator=(const DesktopApplication&) = delete;

  void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
  void setAccessory() { accessory_ = true; }
  // Called on any thread; replaced or cleared (nullptr) at any time.
  void setQuitRequestObserver(std::function<void()> observer);
  // Must outlive the application's last turn of the main loop.
  void setMainQueue(MainQueue& queue) { mainQueue_ = &queue; }

  // Runs the main loop until the application quits; the process's exit status.
  // Without a display it says so in one line and returns 1.
  int run(int argc, char** argv);

  GtkApplication* gtkApplication() const { return app_; }

  bool isActive() const override;
  // Linux desktops have no application-wide hide.
  bool isHidden() const override { return false; }
  void terminate() override;
  void replyToApplicationShouldTerminate(bool quit) override;
  void holdEvents(bool held) override;

private:
  static void onStartup(void* app, void* self);
  static void onActivate(void* app, void* self);
  static void onShutdown(void* app, void* self);
  static void onWindowAdded(void* app, GtkWindow* window, void* self);
  static int onQuitSignal(void* self);
  static void onActiveChanged(void* window, void* spec, void* self);
  static void onToplevelMapChanged(void* window, void* self);
  static void onToplevelUnmapped(void* window, void* self);
  static int onActivationSettled(void* self);
  static int onDeactivationSettled(void* self);
  void reopen();
  void scheduleActivationCheck();
  void activationSettled();
  void cancelDeactivation();
  ActivationSettle::Verdict verdict() const;
  void watchToplevels();
  bool holdsFocus() const;
  void quit();
  void tellQuitRequested();

  struct SignalWatch;

  GtkApplication* app_;
  ApplicationDelegate* delegate_ = nullptr;
  bool accessory_ = false;
  bool launched_ = false;
  bool eventsHeld_ = false;
  bool reopenWaiting_ = false;
  bool quitWaiting_ = false;
  unsigned releaseIdle_ = 0; // tells what waited while the events were held
  bool awaitingReply_ = false;
  unsigned signalSources_[3] = {0, 0, 0};
  std::mutex observerMutex_;
  std::function<void()> quitObserver_;
  std::unique_ptr<SignalWatch> signalWatch_;
  MainQueue* mainQueue_ = nullptr;
  bool reportedActive_ = false;
  X11WindowFocus windowFocus_;
  ActivationSettle settle_{windowFocus_};
  const void* focusedWindow_ = nullptr; // the toplevel that last had the focus; compared only
  bool activationCheckPending_ = false;
  unsigned activationIdle_ = 0; // the idle source of a pending check without a main queue
  unsigned deactivationTimer_ = 0;
};

} // namespace zindle
