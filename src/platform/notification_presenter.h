// NotificationPresenter shows the desktop's notifications (org.freedesktop
// Notifications on Linux) under the application's name. It shows at once; what is
// due later is kept by the application's own pending table. A notification server
// may be missing, and clicks come back only where the server offers actions.
#pragma once

#include <functional>
#include <string>

namespace zindle {

class NotificationPresenter {
public:
  virtual ~NotificationPresenter() = default;

  // Whether a notification server answers, within a short time: `completion` runs
  // once, later, on the main thread (not at all once the presenter is gone).
  virtual void checkServer(std::function<void(bool available)> completion) = 0;
  // Shows `body` (plain text) with the desktop's message sound or silently. A
  // notification still shown under `identifier` is replaced.
  virtual void show(const std::string& identifier, const std::string& body, bool sound) = 0;
  // Hears, on the main thread, the identifier of a notification the user clicked.
  virtual void setClickHandler(std::function<void(const std::string& identifier)> handler) = 0;
};

} // namespace zindle
