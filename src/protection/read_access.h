// ReadAccess holds what protected content was shown under: the read leases and
// their expiry, the read request generations, the remask barrier, the sheets
// opened under a lease and the protected clipboard copy. It hands out leases
// (asking the key of its key source), withdraws what ended leases revealed, telling
// the observers of protected content, and answers the reveal commands. Main thread
// only.
#pragma once

#include "base/json.h"
#include "base/secret_bytes.h"
#include "bridge/reply.h"
#include "platform/panel_window.h"
#include "platform/scheduler.h"
#include "platform/sheets.h"
#include "protection/access_gate.h"
#include "protection/clipboard_ownership.h"
#include "protection/protected_content_observer.h"
#include "protection/protected_key.h"
#include "protection/protection_platform.h"
#include "protection/read_remask_barrier.h"
#include "protection/read_sessions.h"
#include "protection/read_sheets.h"
#include "storage/store_state.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zindle {

// The answers to a request for a card that is not protected (or not there), and
// to one whose read lease ended.
inline constexpr const char* kProtectedCardNotFound = "보호 카드를 찾지 못했어요.";
inline constexpr const char* kReadTimeOver = "내용 보기 시간이 끝났어요. 다시 인증해주세요.";

class PanelController;

// The protection key as the read side asks for it: the key's controller, which
// authenticates the user first.
class ProtectedKeySource {
public:
  virtual ~ProtectedKeySource() = default;
  // Completes once: at once when refused, else after the authentication.
  virtual void withProtectedKey(const std::string& reason, KeyCompletion completion) = 0;
  // Whether a request for the key is pending.
  virtual bool authenticating() const = 0;
};

class ReadAccess {
public:
  struct ReadAccessState {
    // Read leases; made on first use (readSessions()). The expiry timer follows the
    // nearest deadline while the table holds a lease or a pending revocation.
    std::unique_ptr<ProtectedReadSessions> readSessions;
    std::unique_ptr<Timer> readSessionExpiry;
    // By card id, absent counting as 0: locking or deleting a card moves it on, and
    // whatever captured an older value before a wait is dropped when it returns.
    std::map<std::string, std::uint64_t, std::less<>> readRequestGeneration;
    // Revoked leases the page has not yet confirmed as masked; the privacy shield
    // covers the page while any is pending.
    ReadRemaskBarrier readRemaskBarrier;
    // The sheets opened under each read lease, which its end cancels.
    ProtectedSheetRegistry readSheets;
    // The protected copy on the pasteboard and the timer that withdraws it.
    ProtectedClipboardOwnership protectedClipboard;
    std::unique_ptr<Timer> clipboardExpiry;
    Duration clipboardDeadline{0}; // the uptime the timer withdraws it at
  };

  using ReadSessionResult = std::variant<ProtectedReadSessions::Entry, Failure>;
  using ReadSessionCompletion = std::function<void(ReadSessionResult)>;

  // `accessGate` is the run's one gate, shared with the key's side; `panel` shows
  // the page the leases reveal into; `observers` hear of the leases that end.
  ReadAccess(ProtectionPlatform platform, StoreState& store, std::shared_ptr<AccessGate> accessGate,
             PanelController& panel, ProtectedKeySource& keys,
             const ProtectedContentObservers& observers);
  ~ReadAccess();
  ReadAccess(const ReadAccess&) = delete;
  ReadAccess& operator=(const ReadAccess&) = delete;

  const ReadAccessState& state() const { return reads_; }

  // protection/read_window.cpp: whether revealed content may be shown now: the panel
  // is visible, not miniaturized, and the application is not hidden.
  bool readWindowAvailable() const;

  // protection/read_revocation.cpp: the read-lease table, made with the gate on
  // first use, and the one step that every list of ended leases goes through to
  // withdraw what those leases revealed: the privacy shield comes up, the lease's
  // copies, sheets and windows go, and the page is asked to mask them again.
  ProtectedReadSessions& readSessions();
  void revokeReadSessions(const std::vector<ProtectedReadSessions::Revoked>& revoked);
  // The leases past their deadline end.
  void expireLeases();
  // The leases of cards whose protected revision is no longer the one they read.
  void revokeChangedLeases(const CardStore& cards);
  // What one lease showed outside the page: its protected clipboard copy, its
  // sheets and its card windows.
  void closeReadPresentations(const std::string& leaseID);
  // Asks the page's quovinRemaskReads to mask every pending lease; only a Boolean
  // true to the latest question clears them.
  void requestReadRemaskAcknowledgment();
  void scheduleReadSessionExpiry();
  // While the panel is on screen: lowers the shield when nothing is pending, else
  // asks again.
  void restoreWebAfterRemasking();

  // protection/read_access.cpp: the one entry to a read lease for a feature.
  // The lease may be used now: stored, of the card's current revision, its ticket
  // good, the application in front and the panel available.
  bool validReadSession(const ProtectedReadSessions::Entry& lease) const;
  // The lease as stored now (moved to a committed revision, say) while it is valid.
  std::optional<ProtectedReadSessions::Entry>
  currentReadSession(const ProtectedReadSessions::Entry& lease) const;
  // The card's lease that may be used now, for its current revision.
  std::optional<ProtectedReadSessions::Entry> currentLease(const std::string& cardID) const;
  // The card's valid lease at once, or one after an authentication; completes once.
  void withProtectedReadSession(const std::string& id, const std::string& reason,
                                ReadSessionCompletion completion);
  // Fills in the public title of an older protected card from its sealed content,
  // in its turn behind what changes the store unless a lock came first, and
  // publishes it; the read that asked goes on meanwhile. A failure to save only
  // tells the page.
  void refreshProtectedTitle(const std::string& id, const SecretBytes& key);
  void registerReadSheet(const std::shared_ptr<Sheet>& sheet,
                         const ProtectedReadSessions::Entry* session);
  // False when a revocation already ended the sheet: its answer is to be ignored.
  bool removeReadSheet(const std::shared_ptr<Sheet>& sheet,
                       const ProtectedReadSessions::Entry* session);
  std::uint64_t readRequestGeneration(std::string_view cardID) const;
  void advanceReadRequestGeneration(const std::string& cardID);

  // protection/reveal.cpp: "revealProtectedCard" and "revealAllProtectedCards",
  // whose records carry exactly id, type, title, value, leaseID, remainingMs and
  // expiresAt.
  void revealProtectedCardCommand(const Json& payload, const ReplyCallback& reply);
  void revealProtectedCard(const std::string& id, const ReplyCallback& reply);
  void revealAllProtectedCards(const ReplyCallback& reply);
  Json protectedReadResponse(const Json& card, const ProtectedReadSessions::Entry& session) const;
  Json protectedReadFields(const Json& card, const ProtectedReadSessions::Entry& session) const;
  std::vector<ProtectedReadSessions::BatchCard> protectedBatchCards() const;

  // protection/protected_clipboard.cpp: protected text on the pasteboard, marked
  // concealed and transient, for at most 30 seconds: under a read lease for what is
  // left of it, else 30 seconds. True when the pasteboard took it (nothing is
  // recorded otherwise). A copy is withdrawn only while the pasteboard still holds
  // exactly it.
  bool copyProtected(const std::string& text, const ProtectedReadSessions::Entry* session);
  bool copyProtected(const std::string& text, std::optional<std::string> leaseID, double lifetime);
  void clearProtectedClipboard();
  // The protected copy goes when it was made under `leaseID`.
  void withdrawProtectedCopy(const std::string& leaseID);
  // Whether the pasteboard's content at `changeCount` is the protected copy.
  bool ownsProtectedClipboard(long changeCount) const {
    return reads_.protectedClipboard.owns(changeCount);
  }
  // The lease the protected copy was made under, while there is one.
  const std::optional<std::string>& protectedClipboardLease() const {
    return reads_.protectedClipboard.leaseID;
  }
  // The seconds left until the protected copy is withdrawn, while the pasteboard
  // still holds it.
  std::optional<double> protectedCopyRemaining() const;

private:
  // Locks to nothing once the controller is gone.
  std::weak_ptr<ReadAccess> weakSelf() const { return alive_; }

  std::shared_ptr<ReadAccess> alive_;
  ProtectionPlatform platform_;
  StoreState& store_;
  std::shared_ptr<AccessGate> accessGate_;
  PanelController& panel_;
  ProtectedKeySource& keys_;
  const ProtectedContentObservers& observers_;
  ReadAccessState reads_;
};

} // namespace zindle
