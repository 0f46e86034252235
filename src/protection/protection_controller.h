// ProtectionController holds the key to protected cards: the one authentication
// request at a time, the lock that withdraws everything protected at once (the
// parts that show protected content hear it as its observers), the open protected
// editors, the offer to convert older protected data, the lock commands and
// "appInfo". What was shown under read leases is kept by the ReadAccess it makes
// and owns, which asks it for the key. Main thread only.
#pragma once

#include "base/json.h"
#include "base/secret_bytes.h"
#include "bridge/reply.h"
#include "platform/panel_window.h"
#include "platform/scheduler.h"
#include "protection/access_gate.h"
#include "protection/edit_session.h"
#include "protection/protected_content_observer.h"
#include "protection/protected_editor_context.h"
#include "protection/protected_key.h"
#include "protection/protection_platform.h"
#include "protection/read_access.h"
#include "protection/read_sessions.h"
#include "storage/store_state.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

// What "appInfo" tells the page when protected cards cannot work at all (no Secret
// Service or no PAM).
inline constexpr const char* kProtectedCardsUnavailableText =
    "Secret Service 키링이나 PAM을 사용할 수 없어 보호 카드를 쓸 수 없어요. gnome-keyring이나 "
    "KWallet 같은 키링을 세션 버스에서 실행해 잠금 해제하고 PAM을 설정해주세요.";

class PanelController;

class ProtectionController final : public ProtectedKeySource {
public:
  // What the key's side asks of the application above it.
  class Host {
  public:
    virtual ~Host() = default;
    // The quit is decided: no key is handed out any more.
    virtual bool terminationPending() const = 0;
    virtual void errorAlert(const std::string& text) = 0;
  };

  struct AuthenticationRequest; // protection/authentication_request.h
  using ProtectedLockReason = zindle::ProtectedLockReason;
  using ProtectedEditorContext = zindle::ProtectedEditorContext;
  struct ProtectionState {
    std::shared_ptr<AccessGate> accessGate;                // the run's one gate, never replaced
    std::shared_ptr<AuthenticationRequest> authentication; // the one pending request
    std::unique_ptr<Timer> authenticationExpiry;
    std::map<std::string, ProtectedEditorContext> protectedEditors; // by window token
  };

  // `observers` hear the lock, the end of protected editors and of read leases, in
  // their order. The controller makes the ReadAccess it gives the key to.
  ProtectionController(ProtectionPlatform platform, StoreState& store,
                       std::shared_ptr<AccessGate> accessGate, PanelController& panel,
                       const ProtectedContentObservers& observers, Host& host);
  ~ProtectionController();
  ProtectionController(const ProtectionController&) = delete;
  ProtectionController& operator=(const ProtectionController&) = delete;

  const ProtectionState& state() const { return protection_; }
  ReadAccess& reads() { return reads_; }
  const ReadAccess& reads() const { return reads_; }
  // The presenters add an editor when they open one and remove it when it closes.
  std::map<std::string, ProtectedEditorContext>& protectedEditors() {
    return protection_.protectedEditors;
  }

  // protection/authentication.cpp: the one road to the protection key. Authenticates
  // the user, reads the key on `io`, does the store's pending protected duties with
  // it, and completes once on the main thread: at once when refused, else later.
  void withProtectedKey(const std::string& reason, KeyCompletion completion) override;
  // Carries out the pending request's next step; nothing without one.
  void advanceAuthentication();
  bool authenticating() const override { return protection_.authentication != nullptr; }
  // On the application's way out: the pending request's dialog closes and its later
  // replies find nobody; its completion never runs.
  void abandonAuthentication();

  // protection/locking.cpp: withdraws everything protected at once; a pending
  // request completes last, with the reason's message.
  void lockProtected(ProtectedLockReason reason);
  static const char* lockMessage(ProtectedLockReason reason);
  // Ends the edit leases of the protected editors of these cards, or of those whose
  // card changed (revision or read request generation), and closes their windows.
  void closeProtectedEditors(const std::set<std::string>& cardIDs);
  void closeChangedProtectedEditors();
  // "lockProtected" (payload ignored) and "lockCard" ({"id"}): one card's lease,
  // editors and waiting read requests; nothing else.
  void lockProtectedCommand(const Json& payload, const ReplyCallback& reply);
  void lockCardCommand(const Json& payload, const ReplyCallback& reply);
  void lockCard(const std::string& id, const ReplyCallback& reply);

  // protection/app_info.cpp: "appInfo" (payload ignored): {"protectedCardsAvailable",
  // "protectedCardsMessage", "version", "build"}.
  void appInfoCommand(const Json& payload, const ReplyCallback& reply) const;

  // protection/migration_offer.cpp: an alert sheet on the panel offering to convert
  // older protected data, which an authentication does on the way to the key.
  void offerProtectedMigration();
  // The store holds legacy protected cards or an older recovery backup.
  bool needsMigrationOffer() const;

private:
  // Locks to nothing once the controller is gone.
  std::weak_ptr<ProtectionController> weakSelf() const { return alive_; }

  // protection/authentication.cpp
  void evaluationReplied(const std::shared_ptr<AuthenticationRequest>& request, bool success,
                         std::optional<Failure> error);
  void readProtectionKey(const std::shared_ptr<AuthenticationRequest>& request);
  void finishAuthentication(bool windowAvailable, KeyResult result);
  // protection/locking.cpp: ends the edit leases of the editors `ended` selects and
  // tells the observers, whose windows' close takes them out of protectedEditors.
  void closeProtectedEditorsWhere(const std::function<bool(const ProtectedEditorContext&)>& ended);

  std::shared_ptr<ProtectionController> alive_;
  ProtectionPlatform platform_;
  StoreState& store_;
  PanelController& panel_;
  const ProtectedContentObservers& observers_;
  Host& host_;
  ReadAccess reads_;
  ProtectionState protection_;
};

} // namespace zindle
