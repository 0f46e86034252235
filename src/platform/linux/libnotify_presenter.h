// NotificationPresenter over libnotify (org.freedesktop.Notifications on the
// session bus). A notification has the application's name, its icon and desktop
// entry (both named by the application identifier, as the install names them) and
// the summary "Zindle", its text as the body (escaped: servers read markup there),
// the message sound or a request for silence as hints, and a "default" action whose
// invocation is the click. The server check asks GetServerInformation with a short
// deadline.
#pragma once

#include "platform/linux/glib_ptr.h"
#include "platform/notification_presenter.h"

#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>

typedef struct _NotifyNotification NotifyNotification;

namespace zindle {

class LibnotifyPresenter final : public NotificationPresenter {
public:
  // `identifier`: the application's, or empty for no icon and entry.
  explicit LibnotifyPresenter(std::string identifier);
  ~LibnotifyPresenter() override;
  LibnotifyPresenter(const LibnotifyPresenter&) = delete;
  LibnotifyPresenter& operator=(const LibnotifyPresenter&) = delete;

  void checkServer(std::function<void(bool available)> completion) override;
  void show(const std::string& identifier, const std::string& body, bool sound) override;
  void setClickHandler(std::function<void(const std::string& identifier)> handler) override;

  // What a click or a closed notification reaches: the presenter while it lives.
  struct Shared {
    LibnotifyPresenter* presenter;
  };

private:
  void clicked(const std::string& identifier);
  void closed(const std::string& identifier, NotifyNotification* notification);

  std::string identifier_;
  std::shared_ptr<Shared> shared_;
  GObjectPtr<GCancellable> cancellable_;
  std::function<void(const std::string&)> clickHandler_;
  // Shown notifications, kept so that their clicks are heard and a second one of
  // the same identifier replaces the first.
  std::map<std::string, GObjectPtr<NotifyNotification>> shown_;
};

} // namespace zindle
