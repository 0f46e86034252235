/*
 * Opens card windows and carries a protected edit from its window to the store. Each window is
 * listed under a fresh token, and its callbacks hold the controller weakly along with that token,
 * so they look up the current state when they run. A protected editor also has an entry in
 * protectedEditors with an edit lease of its own. Its save passes through saveProtectedEdit,
 * queueProtectedEdit, commitProtectedEdit and protectedEditSaved, and the editor is checked again
 * after the key request and at the commit, because it may end during either wait.
 */
#include "bridge/panel_controller.h"
#include "cards/card_commit.h"
#include "cards/cards_controller.h"
#include "protection/protection_controller.h"
#include "windows/card_windows_controller.h"

#include "base/failure.h"
#include "base/uuid.h"

namespace zindle {
namespace {

// kEditorGone answers a save refused at the start, or one whose controller is gone when its queued
// turn comes. kEditingTimeOver answers a save that was accepted but whose editor or key was no
// longer good later on.
constexpr const char* kEditorGone = "편집 시간이 만료됐거나 앱이 잠겼어요.";
constexpr const char* kEditingTimeOver = "편집 시간이 만료되어 저장을 취소했어요.";
constexpr const char* kUnprotectReason = "보호를 해제하여 일반 카드로 표시합니다.";

} // namespace

bool CardWindowsController::cardEditorOpen() const {
  return !protection_.protectedEditors().empty() || host_.nativeEditorsOpen();
}

// The result is dropped and only an error is shown, so a successful action ends silently.
ReplyCallback CardWindowsController::alertReply() {
  return [weak = weakSelf()](std::optional<Json>, std::optional<std::string> error) {
    if (!error)
      return;
    if (const auto self = weak.lock())
      self->host_.errorAlert(*error);
  };
}

bool CardWindowsController::presentCard(const Json& card, std::optional<SecretBytes> attachment,
                                        bool editing,
                                        std::optional<ProtectedReadSessions::Entry> session) {
  // A protected card is edited only with a read session; without one the call fails here and does
  // not fall through to the ordinary window below.
  if (editing && boolMember(card, "protected"))
    return session && presentProtectedEditor(card, std::move(attachment), *session);
  const std::optional<std::string> id = stringMember(card, "id");
  if (!id)
    return false;
  const std::string token = makeUuid();
  const bool protectedCard = boolMember(card, "protected");

  NativeCardWindow::Options options;
  options.card = card;
  options.attachment = std::move(attachment);
  if (session)
    options.viewLifetime = reads_.readSessions().remaining(*session);

  // Lets an action ask later whether its window is still listed, as the closed callback takes the
  // token out.
  const auto registered = [weak = weakSelf(), token] {
    const auto self = weak.lock();
    return self && self->windows_.cardWindows.get(token) != nullptr;
  };
  // The window is looked up when the action runs, because it does not exist yet while the actions
  // are being built.
  const auto parentWindow = [weak = weakSelf(), token]() -> std::weak_ptr<NativeCardWindow> {
    const auto self = weak.lock();
    if (!self)
      return {};
    return self->windows_.cardWindows.get(token);
  };
  const Json idPayload = Json{{"id", *id}};

  auto& actions = options.actions;
  actions.copy = [weak = weakSelf(), idPayload, registered] {
    if (const auto self = weak.lock())
      self->cards_.copyCard(idPayload, registered, self->alertReply());
  };
  actions.copySelection = [weak = weakSelf(), session, registered](const std::string& text) {
    const auto self = weak.lock();
    // A window opened without a session has no lease to tie the copy to, so its selection is
    // refused here.
    if (!self || !registered() || !session || !self->reads_.validReadSession(*session))
      return false;
    self->reads_.copyProtected(text, session->leaseID,
                               self->reads_.readSessions().remaining(*session));
    return true;
  };
  actions.exportFile = [weak = weakSelf(), idPayload, registered, parentWindow] {
    if (const auto self = weak.lock())
      self->files_.fileAction(idPayload, true, parentWindow(), registered, self->alertReply());
  };
  actions.source = [weak = weakSelf(), idPayload, registered, parentWindow] {
    if (const auto self = weak.lock())
      self->files_.revealSourceFile(idPayload, parentWindow(), registered, self->alertReply());
  };
  const std::optional<std::string> leaseID =
      session ? std::optional(session->leaseID) : std::nullopt;
  actions.closed = [weak = weakSelf(), token, leaseID, protectedCard] {
    const auto self = weak.lock();
    if (!self)
      return;
    // The token goes first, so that registered answers false from here on. The lease's window set
    // and the clipboard matter only to a window opened from a session.
    self->windows_.cardWindows.removeValue(token);
    if (!leaseID)
      return;
    auto& sets = self->windows_.readSessionWindows;
    if (const auto set = sets.find(*leaseID); set != sets.end())
      set->second.erase(token);
    // The clipboard is cleared only if it still belongs to this lease; a copy made under another
    // lease stays.
    if (protectedCard && self->reads_.protectedClipboardLease() == *leaseID)
      self->reads_.clearProtectedClipboard();
  };

  auto window = NativeCardWindow::make(cardWindowServices(), std::move(options));
  if (leaseID)
    windows_.readSessionWindows[*leaseID].insert(token);
  // Listed before it is shown, so that registered and parentWindow already find the window when
  // the user can first press something.
  windows_.cardWindows.set(token, window);
  window->showWindow();
  return true;
}

// Opens an editor only if the session belongs to this card, is still valid, and names the revision
// now stored. For example, a session read at one revision is refused once the card has been saved
// at another, since the editor would start from old contents.
bool CardWindowsController::presentProtectedEditor(const Json& card,
                                                   std::optional<SecretBytes> attachment,
                                                   const ProtectedReadSessions::Entry& session) {
  const std::optional<std::string> id = stringMember(card, "id");
  if (!id || *id != session.cardID || !reads_.validReadSession(session))
    return false;
  const std::optional<std::string> revision = store_.cards->protectedCards().protectedRevision(*id);
  const SecretBytes* key = session.key.get();
  if (!revision || *revision != session.revision || !key)
    return false;

  const std::string token = makeUuid();
  // The editor lives on a lease of its own, with its own copy of the key: the end
  // of the read lease it came from does not close it.
  auto permission =
      std::make_shared<ProtectedEditSession>(*id, *revision, *key, protection_.state().accessGate);
  // The request generation is noted as it stands now. Once the card's generation moves on,
  // validProtectedEditor fails for this editor even though its lease may have time left.
  protection_.protectedEditors()[token] =
      ProtectedEditorContext{*id, *revision, reads_.readRequestGeneration(*id), permission};

  NativeCardWindow::Options options;
  options.card = card;
  options.attachment = std::move(attachment);
  options.editing = true;
  options.viewLifetime = permission->remaining();
  auto& actions = options.actions;
  actions.save = [weak = weakSelf(), token](Json record, std::optional<SecretBytes> bytes,
                                            NativeCardWindow::SaveCompletion completion) {
    const auto self = weak.lock();
    if (!self) {
      // With the controller gone no later step takes the record over, so it is wiped before the
      // failure is reported.
      wipeJson(record);
      return completion(userFailure(kEditorGone));
    }
    self->saveProtectedEdit(token, std::move(record), std::move(bytes), std::move(completion));
  };
  actions.copySelection = [weak = weakSelf(), token, permission](const std::string& text) {
    const auto self = weak.lock();
    if (!self || !self->validProtectedEditor(token))
      return false;
    // The copy is tied to the edit lease, not to the read lease the editor came from, so closing
    // this editor can recognise and clear it.
    self->reads_.copyProtected(text, permission->leaseID(), permission->remaining());
    return true;
  };
  // Returning nothing means no extension. The lease decides from the stored revision, the
  // application's active state and the editor's validity, all taken at the moment of the request.
  actions.extendEditing = [weak = weakSelf(), token, permission]() -> std::optional<double> {
    const auto self = weak.lock();
    if (!self || !self->validProtectedEditor(token))
      return std::nullopt;
    const bool available = self->validProtectedEditor(token);
    if (!permission->extend(
            self->store_.cards->protectedCards().protectedRevision(permission->cardID()),
            self->application_.isActive(), available))
      return std::nullopt;
    // What the lease granted, never more than a full lifetime: a clock that moved
    // on between the two would otherwise be refused by the window.
    return std::min(permission->remaining(), ProtectedEditSession::kLifetime);
  };
  actions.canContinueEditing = [weak = weakSelf(), token] {
    const auto self = weak.lock();
    return self && self->validProtectedEditor(token);
  };
  actions.closed = [weak = weakSelf(), token, permission] {
    // Comes before the controller check, so the lease ends with its window even when the
    // controller has already gone.
    permission->invalidate();
    const auto self = weak.lock();
    if (!self)
      return;
    // The entry is erased before the event is built, so active tells whether other editors remain:
    // with two open, closing one sends true and closing the second sends false.
    self->protection_.protectedEditors().erase(token);
    self->windows_.cardWindows.removeValue(token);
    self->panel_.jsEvent("quovin-protected-editing",
                         Json{{"active", !self->protection_.protectedEditors().empty()}});
    if (self->reads_.protectedClipboardLease() == permission->leaseID())
      self->reads_.clearProtectedClipboard();
  };

  auto window = NativeCardWindow::make(cardWindowServices(), std::move(options));
  // validProtectedEditor needs both the editor entry and the listed window, so both are in place
  // before the window can be used.
  windows_.cardWindows.set(token, window);
  window->showWindow();
  panel_.jsEvent("quovin-protected-editing", Json{{"active", true}});
  return true;
}

// Tells whether the editor behind a token may still act. It must be in both maps, its window not
// cleared, the store present and the request generation unchanged; the lease then judges the
// revision, the application's active state and the window's availability. Since the answer can
// change between calls, callers ask again after each wait instead of keeping it.
bool CardWindowsController::validProtectedEditor(const std::string& token) {
  std::map<std::string, ProtectedEditorContext>& editors = protection_.protectedEditors();
  const auto context = editors.find(token);
  const std::shared_ptr<NativeCardWindow> window = windows_.cardWindows.get(token);
  if (context == editors.end() || !window || window->cleared() || !store_.cards)
    return false;
  const ProtectedEditorContext& editor = context->second;
  if (reads_.readRequestGeneration(editor.cardID) != editor.requestGeneration || !editor.permission)
    return false;
  const std::optional<std::string> revision =
      store_.cards->protectedCards().protectedRevision(editor.cardID);
  // A hidden or minimized editor counts as unavailable, even while its time is still running.
  const bool available = reads_.readWindowAvailable() && window->view().isVisible() &&
                         !window->view().isMiniaturized();
  return editor.permission->isValid(revision, application_.isActive(), available);
}

// Takes ownership of the record and the attachment. The protected flag in the edited record, not
// the stored card, picks the path, so clearing it in the editor is what leads to the key request.
void CardWindowsController::saveProtectedEdit(const std::string& token, Json record,
                                              std::optional<SecretBytes> bytes,
                                              NativeCardWindow::SaveCompletion completion) {
  if (!validProtectedEditor(token)) {
    wipeJson(record);
    return completion(userFailure(kEditorGone));
  }
  // Staying protected needs no authentication: the edit lease lends its key.
  if (boolMember(record, "protected"))
    return queueProtectedEdit(token, std::move(record), std::move(bytes), std::nullopt,
                              std::move(completion));
  // Showing the card in the clear is asked of the user every time, lease or not.
  auto held = std::make_shared<std::optional<SecretBytes>>(std::move(bytes));
  // The answer may come after the editor has ended, so validity is tested before the result is
  // read, and an ended editor reports the time as over even if the key was given. The shared
  // holder keeps the attachment in one place, so copying the callback needs no copy of the bytes.
  protection_.withProtectedKey(
      kUnprotectReason, [weak = weakSelf(), token, record = std::move(record), held,
                         completion = std::move(completion)](KeyResult result) mutable {
        const auto self = weak.lock();
        if (!self || !self->validProtectedEditor(token)) {
          wipeJson(record);
          return completion(userFailure(kEditingTimeOver));
        }
        if (auto* failure = std::get_if<Failure>(&result)) {
          wipeJson(record);
          return completion(std::move(*failure));
        }
        self->queueProtectedEdit(token, std::move(record), std::move(*held),
                                 std::move(std::get<SecretBytes>(result)), std::move(completion));
      });
}

void CardWindowsController::queueProtectedEdit(const std::string& token, Json record,
                                               std::optional<SecretBytes> bytes,
                                               std::optional<SecretBytes> leavingKey,
                                               NativeCardWindow::SaveCompletion completion) {
  // The write waits its turn in the store's queue, and the editor may close meanwhile; the job
  // therefore carries the token and leaves the check to commitProtectedEdit.
  store_.writes->queue([weak = weakSelf(), token, record = WipedJson(std::move(record)),
                        bytes = std::move(bytes), leavingKey = std::move(leavingKey),
                        completion = std::move(completion)]() mutable {
    const auto self = weak.lock();
    if (!self)
      return completion(userFailure(kEditorGone));
    // The key belongs to this job, so the pointer is good only while the job runs. It is null for
    // a card that stays protected, which takes its key from the edit lease.
    self->commitProtectedEdit(token, std::move(*record), std::move(bytes),
                              leavingKey ? &*leavingKey : nullptr, std::move(completion));
  });
}

void CardWindowsController::commitProtectedEdit(const std::string& token, Json record,
                                                std::optional<SecretBytes> bytes,
                                                const SecretBytes* leavingKey,
                                                NativeCardWindow::SaveCompletion completion) {
  // Wipes the record on every way out of this method, early returns and exceptions included.
  struct Wiped {
    Json& record;
    ~Wiped() { wipeJson(record); }
  } wiped{record};
  if (!validProtectedEditor(token))
    return completion(userFailure(kEditingTimeOver));
  // The check above has just found the token, so at cannot miss. The lease and the card id are
  // copied out because closing the window erases the entry, while landed still needs the id.
  const std::shared_ptr<ProtectedEditSession> permission =
      protection_.protectedEditors().at(token).permission;
  const std::string cardID = protection_.protectedEditors().at(token).cardID;
  const bool staysProtected = boolMember(record, "protected");
  // A card leaving protection uses the key the user was just asked for; one that stays protected
  // replaces it with the key the lease authorizes now, which may be none.
  const SecretBytes* key = leavingKey;
  if (staysProtected) {
    const bool available = validProtectedEditor(token);
    key = permission->authorizedKey(store_.cards->protectedCards().protectedRevision(cardID),
                                    application_.isActive(), available);
  }
  if (!key)
    return completion(userFailure(kEditingTimeOver));
  // The read lease is looked up by the revision stored before the commit; protectedEditSaved then
  // moves it on to the new one.
  std::optional<ProtectedReadSessions::Entry> leaseBefore;
  if (const auto revision = store_.cards->protectedCards().protectedRevision(cardID))
    leaseBefore = reads_.readSessions().entry(cardID, revision, application_.isActive(),
                                             reads_.readWindowAvailable());
  const auto landed = [weak = weakSelf(), cardID, staysProtected, leaseBefore,
                       completion](std::exception_ptr error) {
    if (error)
      return completion(failureOf(error));
    const auto self = weak.lock();
    // The write has already succeeded here, so a missing controller still reports success and only
    // the follow-up is skipped.
    if (!self || !self->store_.cards)
      return completion(std::nullopt);
    // State is published before the completion runs, so the editor hears of success after the
    // panel has been told. A card that left protection passes no lease, as there is no protected
    // reading to carry on.
    self->protectedEditSaved(cardID, staysProtected ? leaseBefore : std::nullopt);
    completion(std::nullopt);
  };
  try {
    // The card id is handed over only when protection is being removed; a card that stays
    // protected passes the key alone.
    commitCardRecord(
        *store_.cards, record, CardAttachment::edited(std::move(bytes), record),
        CardProtection{key, staysProtected ? std::nullopt : std::optional<std::string>(cardID)},
        landed);
  } catch (...) {
    completion(failureOf(std::current_exception()));
  }
}

void CardWindowsController::protectedEditSaved(
    const std::string& cardID, const std::optional<ProtectedReadSessions::Entry>& leaseBefore) {
  // The lease follows the card to its new revision before the publication, which
  // would otherwise end it as changed; what it showed before is closed.
  std::optional<ProtectedReadSessions::Entry> leaseAfter;
  const auto revision = store_.cards->protectedCards().protectedRevision(cardID);
  if (leaseBefore && revision &&
      reads_.readSessions().acceptCommittedRevision(*leaseBefore, *revision)) {
    reads_.closeReadPresentations(leaseBefore->leaseID);
    leaseAfter = reads_.currentReadSession(*leaseBefore);
  }
  // Published for each saved edit, whether or not a read lease was carried over; the steps below
  // serve only a lease that survived.
  panel_.publishState(false);
  if (!leaseAfter)
    return;
  try {
    const SecretBytes* leaseKey = leaseAfter->key.get();
    // Caught just below, so a lease without a key ends like a failed read and the message itself
    // is not shown.
    if (!leaseKey)
      throw userFailure(kEditingTimeOver);
    const ProtectedCard saved =
        store_.cards->protectedCards().readProtectedMetadata(cardID, *leaseKey);
    const WipedJson response(reads_.protectedReadResponse(saved.card, *leaseAfter));
    panel_.jsEvent("quovin-read-updated", *response);
  } catch (...) {
    // The edit is already stored, so a failed read back does not undo it. The card's read sessions
    // are ended instead, rather than left open without the updated contents.
    reads_.revokeReadSessions(reads_.readSessions().invalidate(cardID));
  }
}

} // namespace zindle
