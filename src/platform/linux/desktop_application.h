// The desktop application over GtkApplication. Its identifier makes it the single
// instance of the session: a second start hands over to the running one, whose
// delegate shows itself (or, if it leaves that to the platform, whose active window
// is presented), and exits. It keeps running without windows, launches
// its delegate on the first activation, and takes SIGINT, SIGTERM and SIGHUP as quit
// requests; its delegate hears of the end at "shutdown". Quitting also answers any
// modal dialog of the application, so an alert left up cannot hold the quit. As an
// accessory it keeps its windows out of the taskbar and pager. The delegate hears
// when the application becomes or stops being the active one: changes of its
// windows' focus are gathered until the next turn of the main queue (of the main
// loop without one), so the focus moving from one of its windows to another (the
// panel to its password dialog) is no change at all.
//
// Every quit request is told at once to an observer, before the delegate is asked.
// Signals are also heard on a thread of their own, so the observer learns of one even
// while the main thread waits on something that does not turn the main loop, such as
// a keychain prompt, and can end that wait.
#pragma once

#include "platform/application.h"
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

private:
  static void onStartup(void* app, void* self);
  static void onActivate(void* app, void* self);
  static void onShutdown(void* app, void* self);
  static void onWindowAdded(void* app, GtkWindow* window, void* self);
  static int onQuitSignal(void* self);
  static void onActiveChanged(void* window, void* spec, void* self);
  static int onActivationSettled(void* self);
  void activationSettled();
  void quit();
  void tellQuitRequested();

  struct SignalWatch;

  GtkApplication* app_;
  ApplicationDelegate* delegate_ = nullptr;
  bool accessory_ = false;
  bool launched_ = false;
  bool awaitingReply_ = false;
  unsigned signalSources_[3] = {0, 0, 0};
  std::mutex observerMutex_;
  std::function<void()> quitObserver_;
  std::unique_ptr<SignalWatch> signalWatch_;
  MainQueue* mainQueue_ = nullptr;
  bool reportedActive_ = false;
  bool activationCheckPending_ = false;
  unsigned activationIdle_ = 0; // the idle source of a pending check without a main queue
};

} // namespace zindle
