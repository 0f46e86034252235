/*
 * Opens unprotected cards in native editor windows, saves their edits and closes editors whose
 * card has changed in the store. A fresh token ties together an editor's window, the snapshot of
 * the card it was opened with and any text copied from it. The window's callbacks hold the
 * controller weakly and check that the editor is still current before they save or copy. Saves go
 * through the store's write queue, after a request for a key when the edited card is to be
 * protected. Reconciling compares the snapshots with the stored cards, so a successful save must
 * drop its own snapshot first.
 */
#include "cardlist/native_cards_controller.h"
#include "cards/card_commit.h"

#include "base/failure.h"
#include "base/uuid.h"
#include "bridge/panel_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "windows/card_windows_controller.h"

namespace zindle {
namespace {

constexpr const char* kEditorNotCurrent = "항목이 변경되었거나 편집 창이 닫혔어요.";
constexpr const char* kSaveCancelled = "앱이 잠기거나 항목이 바뀌어 저장을 취소했어요.";
constexpr const char* kProtectReason = "이 카드를 인증이 필요한 보호 저장소에 저장합니다.";
constexpr double kEditorCopyLifetime = 30;

} // namespace

bool NativeCardsController::editorCurrent(const std::string& token, const std::string& epoch,
                                          const std::string& id, bool isNew,
                                          const Json& opened) const {
  const auto& editors = state_.editors;
  const auto window = editors.find(token);
  if (storeEpoch() != epoch || window == editors.end() || !store_.cards ||
      !services_.application.isActive())
    return false;
  const CardWindowView& view = window->second->view();
  if (!view.isVisible() || view.isMiniaturized())
    return false;
  const std::optional<Json> stored = store_.cards->card(id);
  // A new card with id "a" stays current until "a" is stored; an existing one stops being current
  // once "a" is gone or differs in any member from what was opened.
  return isNew ? !stored.has_value() : stored && *stored == opened;
}

void NativeCardsController::presentNativeOrdinaryEditor(const Json& card, bool isNew) {
  const std::optional<std::string> id = stringMember(card, "id");
  if (!id || boolMember(card, "protected") || !store_.cards)
    return;
  NativeCardsState& list = state_;
  const std::string token = makeUuid();
  const std::string epoch = storeEpoch();
  Json snapshot = card;
  // The mark goes only into the snapshot, where reconciling reads it; the card handed to the
  // window and compared later stays without it.
  if (isNew)
    snapshot["__new"] = true;
  list.editorOriginals[token] = snapshot;

  std::optional<SecretBytes> attachment;
  if (!isNew && stringMember(card, "type") == "file") {
    try {
      CardStore::AttachmentRead read = store_.cards->readAttachment(*id);
      attachment = SecretBytes(std::span<const std::uint8_t>(read.data));
      // SecretBytes was built from a span, which owns nothing, so the plain buffer of the read
      // still holds the file's bytes and is cleared here.
      wipeMemory(read.data.data(), read.data.size());
    } catch (const Failure& failure) {
      // The snapshot was registered before the read, so a failed read must take it back, as no
      // window will come to do so.
      list.editorOriginals.erase(token);
      if (list.view) {
        list.view->showStatus(failure.description(), true);
        list.surface->render();
      }
      return;
    }
  }

  NativeCardWindow::Options options;
  options.card = card;
  options.attachment = std::move(attachment);
  options.editing = true;
  options.isNew = isNew;
  const Json opened = card;
  const std::weak_ptr<NativeCardsController> weak = weakSelf();
  // Captures copies only, so it can outlive this call, and yields false once the controller is
  // gone.
  const auto current = [weak, token, epoch, cardID = *id, isNew, opened] {
    const auto self = weak.lock();
    return self && self->editorCurrent(token, epoch, cardID, isNew, opened);
  };

  options.actions.save = [weak, token, current](Json edited, std::optional<SecretBytes> data,
                                                NativeCardWindow::SaveCompletion completion) {
    const auto self = weak.lock();
    if (!self || !current())
      return completion(userFailure(kEditorNotCurrent));
    // Persists with the key, or without one for an ordinary card, in its turn behind
    // what changes the store meanwhile, if the editor is still current then.
    auto persist = [weak, token, current, edited,
                    data = std::make_shared<std::optional<SecretBytes>>(std::move(data)),
                    completion](std::optional<SecretBytes> key) {
      const auto self = weak.lock();
      if (!self)
        return completion(userFailure(kSaveCancelled));
      // The attachment sits behind a shared pointer, so copies of the closure share one set of
      // bytes; the closure is mutable because the commit moves them out.
      self->store_.writes->queue(
          [weak, token, current, edited, data, completion, key = std::move(key)]() mutable {
            const auto self = weak.lock();
            if (!self || !current())
              return completion(userFailure(kSaveCancelled));
            commitCardRecord(*self->store_.cards, edited,
                             CardAttachment::edited(std::move(*data), edited),
                             CardProtection{key ? &*key : nullptr, std::nullopt},
                             [weak, token, completion](std::exception_ptr error) {
                               // A failed commit keeps the snapshot, so the editor is still
                               // reconciled against the store.
                               if (error)
                                 return completion(failureOf(error));
                               if (const auto self = weak.lock()) {
                                 // The stored card may now differ from the snapshot; left in
                                 // place, it would make the next reconcile close this editor as
                                 // stale.
                                 self->state_.editorOriginals.erase(token);
                                 // An older failure in the list's notice is over once a
                                 // card was saved.
                                 if (self->state_.view)
                                   self->state_.view->showStatus("", false);
                                 self->panel_.publishState(false);
                               }
                               completion(std::nullopt);
                             });
          });
    };
    if (!boolMember(edited, "protected"))
      return persist(std::nullopt);
    // Without a key nothing is queued, and the failure goes straight to the editor.
    self->protection_.withProtectedKey(kProtectReason, [persist, completion](KeyResult result) {
      if (const Failure* failure = std::get_if<Failure>(&result))
        return completion(*failure);
      persist(std::move(std::get<SecretBytes>(result)));
    });
  };
  options.actions.copySelection = [weak, token, current](const std::string& text) {
    const auto self = weak.lock();
    if (!self || !current())
      return false;
    return self->reads_.copyProtected(text, token, kEditorCopyLifetime);
  };
  options.actions.closed = [weak, token] {
    const auto self = weak.lock();
    if (!self)
      return;
    // Copies were made under the same token, so only this editor's copy is addressed.
    self->reads_.withdrawProtectedCopy(token);
    self->state_.editors.erase(token);
    self->state_.editorOriginals.erase(token);
  };

  auto window = NativeCardWindow::make(cardWindows_.cardWindowServices(), std::move(options));
  // Registered before it is shown, because the current check looks the window up by its token.
  list.editors[token] = window;
  window->showWindow();
}

void NativeCardsController::closeNativeOrdinaryEditors() {
  NativeCardsState& list = state_;
  std::vector<std::shared_ptr<NativeCardWindow>> windows;
  for (auto& [token, window] : list.editors)
    windows.push_back(window);
  // The local list keeps the windows alive while the maps are emptied, so a closed callback finds
  // no entries left and cannot disturb the loop below.
  list.editors.clear();
  list.editorOriginals.clear();
  for (const auto& window : windows)
    window->closeSecurely();
}

void NativeCardsController::reconcileNativeOrdinaryEditors() {
  NativeCardsState& list = state_;
  if (!store_.cards)
    return;
  // Tokens are gathered first because erasing inside the loop would invalidate its iterator.
  std::vector<std::string> stale;
  for (const auto& [token, snapshot] : list.editorOriginals) {
    const std::optional<std::string> id = stringMember(snapshot, "id");
    if (!id) {
      stale.push_back(token);
      continue;
    }
    const std::optional<Json> stored = store_.cards->card(*id);
    if (boolMember(snapshot, "__new")) {
      // A new card's id should not be stored yet; once it is, the editor no longer describes a new
      // card.
      if (stored)
        stale.push_back(token);
      continue;
    }
    if (!stored || *stored != snapshot)
      stale.push_back(token);
  }
  for (const std::string& token : stale) {
    list.editorOriginals.erase(token);
    const auto window = list.editors.find(token);
    if (window == list.editors.end())
      continue;
    // Holds the window past its removal from the map, until it has closed.
    const std::shared_ptr<NativeCardWindow> kept = window->second;
    list.editors.erase(window);
    kept->closeSecurely();
  }
}

} // namespace zindle
