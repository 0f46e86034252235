// Whether nothing the user works on would be lost: what the quit handshake asks the
// page and the native side before the application may end, and what an update asks
// before it checks or installs.
#pragma once

#include <functional>

namespace zindle {

class AppDelegate;

class QuitHandshake {
public:
  explicit QuitHandshake(AppDelegate& app) : app_(app) {}

  // Answers once, later, on the main thread. `reservingQuit` asks the page's
  // quovinPrepareToQuit (which may hold its editing until quovinCancelQuit), else
  // quovinUpdateIsBusy.
  void checkUpdateSafety(bool reservingQuit, std::function<void(bool safe)> completion);
  bool nativeUpdateBusy() const;
  void cancelUpdateQuitReservation();

private:
  AppDelegate& app_;
};

} // namespace zindle
