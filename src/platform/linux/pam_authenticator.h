// The authenticator over PAM: the service "zindle" (PAM itself falls back to
// "other" when no such service is configured) for the user this process runs as,
// never the one $USER names. Each evaluation runs pam_authenticate (no empty
// password) and pam_acct_mgmt on a worker thread of its own, since a wrong password
// holds PAM for its fail delay; no credentials are set and no session is opened.
// Every prompt goes to a PasswordDialog on the main thread; a wrong password may be
// typed again twice. Messages that come without a prompt (a fingerprint reader's
// request for a finger) show the dialog at once. Cancelling or invalidating answers
// at once; from then on every conversation is refused, so a module ends at its next
// message, and a worker still in a fail delay or a module's own wait finishes alone.
// The authenticator joins its workers when it goes. Nothing is cached and nothing is
// logged.
#pragma once

#include "platform/authenticator.h"
#include "platform/main_queue.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GtkApplication GtkApplication;

namespace zindle {

struct PamSettings {
  std::string service = "zindle";
  // The folder of service files for pam_start_confdir; empty: the system's.
  std::filesystem::path confdir;
};

class PamAuthenticator final : public Authenticator {
public:
  // Dialogs go through `mainQueue` and belong to `application` (may be null).
  PamAuthenticator(MainQueue& mainQueue, GtkApplication* application, PamSettings settings = {});
  ~PamAuthenticator() override;
  PamAuthenticator(const PamAuthenticator&) = delete;
  PamAuthenticator& operator=(const PamAuthenticator&) = delete;

  std::shared_ptr<AuthenticationContext> makeContext() override;
  // PAM starts for the service and user.
  bool available() override;

  struct Exchange;
  class Context;

private:
  void start(const std::shared_ptr<Exchange>& exchange);
  void reapFinished();

  struct Worker {
    std::thread thread;
    std::shared_ptr<Exchange> exchange;
  };

  MainQueue& mainQueue_;
  GtkApplication* application_;
  PamSettings settings_;
  std::mutex mutex_;
  std::vector<Worker> workers_;
};

} // namespace zindle
