/*
 * Turns a request to read a card into a lease, either one still valid or one granted after the key
 * source has delivered the key. Validity is asked of the lease table each time with the card's
 * current revision, the application's active state and the panel's availability, so a lease kept
 * by a caller proves nothing by itself. Work that waits holds a weak pointer plus a captured
 * generation or gate ticket, and compares them on return to notice a lock that came in between.
 */
#include "protection/read_access.h"

#include "base/failure.h"
#include "bridge/panel_controller.h"

namespace zindle {
namespace {

constexpr const char* kReadCancelled = "카드가 잠기거나 변경되어 내용 보기를 취소했어요.";
constexpr const char* kTitleNotSaved =
    "제목 표시 정보를 저장하지 못했어요. 다음에 열 때 다시 시도합니다.";

} // namespace

// The deleter of alive_ does nothing, so the pointer owns nothing; it exists so that weak pointers
// taken from it stop locking once the destructor resets it.
ReadAccess::ReadAccess(ProtectionPlatform platform, StoreState& store,
                       std::shared_ptr<AccessGate> accessGate, PanelController& panel,
                       ProtectedKeySource& keys, const ProtectedContentObservers& observers)
    : alive_(this, [](ReadAccess*) {}), platform_(platform), store_(store),
      accessGate_(std::move(accessGate)), panel_(panel), keys_(keys), observers_(observers) {}

ReadAccess::~ReadAccess() {
  // Whatever answers later finds the controller gone from here on.
  alive_.reset();
}

bool ReadAccess::validReadSession(const ProtectedReadSessions::Entry& lease) const {
  if (!store_.cards || !reads_.readSessions)
    return false;
  return reads_.readSessions->isValid(
      lease, store_.cards->protectedCards().protectedRevision(lease.cardID),
      platform_.application.isActive(), readWindowAvailable());
}

std::optional<ProtectedReadSessions::Entry>
ReadAccess::currentReadSession(const ProtectedReadSessions::Entry& lease) const {
  if (!validReadSession(lease))
    return std::nullopt;
  // Looked up by card, not by leaseID, so the result carries what the table holds now rather than
  // the caller's older copy.
  return reads_.readSessions->entry(lease.cardID,
                                    store_.cards->protectedCards().protectedRevision(lease.cardID),
                                    platform_.application.isActive(), readWindowAvailable());
}

std::optional<ProtectedReadSessions::Entry>
ReadAccess::currentLease(const std::string& cardID) const {
  if (!store_.cards || !reads_.readSessions)
    return std::nullopt;
  const std::optional<std::string> revision =
      store_.cards->protectedCards().protectedRevision(cardID);
  // Without a protected revision there is nothing a lease could be matched against, so the table
  // is not asked.
  if (!revision)
    return std::nullopt;
  return reads_.readSessions->entry(cardID, revision, platform_.application.isActive(),
                                    readWindowAvailable());
}

void ReadAccess::withProtectedReadSession(const std::string& id, const std::string& reason,
                                          ReadSessionCompletion completion) {
  if (!completion)
    return;
  const std::optional<Json> card = store_.cards ? store_.cards->card(id) : std::nullopt;
  const Json* flag = card ? member(*card, "protected") : nullptr;
  // A missing card, a missing flag, a flag that is not a Boolean and a false flag all get the same
  // answer, before any authentication starts.
  if (!flag || !flag->is_boolean() || !flag->get<bool>())
    return completion(userFailure(kProtectedCardNotFound));

  // Ends overdue leases first, so that what they revealed is withdrawn even if this request is
  // then refused.
  expireLeases();

  // A lease that is still good is handed out again, deadline and all; never while
  // an authentication runs.
  if (!keys_.authenticating()) {
    if (auto lease = currentLease(id)) {
      if (const SecretBytes* key = lease->key.get())
        refreshProtectedTitle(id, *key);
      return completion(std::move(*lease));
    }
  }

  // Captured before the wait. If it is 2 here and a lock of the card moves it to 3 during the
  // authentication, the comparison below fails and the request is cancelled although the key
  // arrived.
  const std::uint64_t generation = readRequestGeneration(id);
  keys_.withProtectedKey(reason, [weak = weakSelf(), id, generation,
                                  completion = std::move(completion)](KeyResult result) {
    if (auto* failure = std::get_if<Failure>(&result))
      return completion(std::move(*failure));
    const auto self = weak.lock();
    if (!self || !self->store_.cards)
      return completion(userFailure(kReadCancelled));
    // Whatever may have changed during the authentication is asked again; a new
    // revision meanwhile is no reason to fail, the lease is for the current one.
    const std::optional<std::string> revision =
        self->store_.cards->protectedCards().protectedRevision(id);
    if (self->readRequestGeneration(id) != generation || !self->platform_.application.isActive() ||
        !self->readWindowAvailable() || !revision)
      return completion(userFailure(kReadCancelled));
    ProtectedReadSessions::Entry lease =
        self->readSessions().grant(id, *revision, std::move(std::get<SecretBytes>(result)));
    // Hands on the lease the grant replaced.
    self->expireLeases();
    // The nearest deadline may now be that of the new lease, so the timer is set again.
    self->scheduleReadSessionExpiry();
    // Has to come before the completion, which takes the lease by move.
    if (const SecretBytes* key = lease.key.get())
      self->refreshProtectedTitle(id, *key);
    completion(std::move(lease));
  });
}

// The queued write gets its own clone of the key, since it may run after the caller's lease and
// its key are gone.
void ReadAccess::refreshProtectedTitle(const std::string& id, const SecretBytes& key) {
  if (!store_.cards)
    return;
  // A lock while this waits its turn ends it: nothing is opened after a lock.
  store_.writes->queue([weak = weakSelf(), id, key = key.clone(), ticket = accessGate_->ticket()] {
    const auto self = weak.lock();
    if (!self || !self->store_.cards || !self->accessGate_->accepts(ticket))
      return;
    // Compared again once the backfill is done: equal stamps mean the store did not change, and no
    // state is published.
    const std::uint64_t before = self->store_.cards->changeStamp();
    self->store_.cards->protectedCards().backfillProtectedTitle(
        id, key, [weak, before](std::exception_ptr error) {
          const auto self = weak.lock();
          if (!self)
            return;
          if (error)
            return self->panel_.jsEvent("quovin-notice", kTitleNotSaved);
          if (self->store_.cards && self->store_.cards->changeStamp() != before)
            self->panel_.publishState(false);
        });
  });
}

void ReadAccess::registerReadSheet(const std::shared_ptr<Sheet>& sheet,
                                   const ProtectedReadSessions::Entry* session) {
  // Without a session the sheet is not tied to any lease, so the end of a lease does not cancel
  // it.
  if (session)
    reads_.readSheets.registerSheet(sheet, session->leaseID);
}

bool ReadAccess::removeReadSheet(const std::shared_ptr<Sheet>& sheet,
                                 const ProtectedReadSessions::Entry* session) {
  return reads_.readSheets.consume(sheet, session ? std::optional(session->leaseID) : std::nullopt);
}

std::uint64_t ReadAccess::readRequestGeneration(std::string_view cardID) const {
  const auto& generations = reads_.readRequestGeneration;
  const auto found = generations.find(cardID);
  // Looks up without inserting, so asking about an unknown card adds no entry.
  return found == generations.end() ? 0 : found->second;
}

void ReadAccess::advanceReadRequestGeneration(const std::string& cardID) {
  // A card without an entry starts at 0 and so becomes 1, which differs from the 0 that earlier
  // requests captured.
  ++reads_.readRequestGeneration[cardID]; // unsigned: wraps to 0
}

} // namespace zindle
