/*
 * Turns what the native card list and the page's header ask into calls on the controllers that own
 * the cards, files, reads and protection. An action either changes the list's own state at once,
 * opens an editor, menu or alert, or becomes a request that goes through requestInTurn, so that
 * the list is refreshed before the answer is handled. Callbacks that may run later hold the
 * controller weakly and lock it on entry, so they do nothing once it has gone. Deletions and group
 * moves wait for the user first; they compare the store's epoch from when they were offered with
 * the present one, since ids chosen from a replaced store must not be applied to its successor.
 */
#include "cardlist/native_cards_controller.h"

#include "base/unicode.h"
#include "base/uuid.h"
#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "cards/memo_selection.h"
#include "files/files_controller.h"
#include "platform/panel_window.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "storage/vault.h"
#include "windows/card_windows_controller.h"

namespace zindle {
namespace {

using Kind = NativeCardAction::Kind;

constexpr const char* kReadEnded = "내용 보기 시간이 끝났어요.";
constexpr const char* kComeBack = "앱으로 돌아와 다시 시도해주세요.";
constexpr const char* kUnsupportedCardRequest = "지원하지 않는 카드 요청이에요.";
constexpr const char* kMoved = "선택한 카드를 이동했어요.";
constexpr const char* kDeleteMessage = "선택한 항목을 삭제할까요?";
constexpr const char* kUngrouped = "미분류";
constexpr const char* kCopied = "복사했어요.";
constexpr const char* kCopyFailed = "클립보드에 복사하지 못했어요.";

// The list's requests come from the panel, which always stands.
bool alwaysValid() {
  return true;
}

} // namespace

// Drops the action without a notice unless the list is shown, the application is in front, the
// read window is available, no quit is under way and the card store exists. The cases below use
// store_.cards without a check because of this test, so it must stay ahead of them.
void NativeCardsController::performNativeCardAction(const NativeCardAction& action) {
  NativeCardsState& list = state_;
  if (!list.view || !list.visible || !services_.application.isActive() ||
      !reads_.readWindowAvailable() || host_.quitting() || !store_.cards)
    return;

  const std::weak_ptr<NativeCardsController> weak = weakSelf();
  // Shows the reply's error in the notice, else what the reply tells (where an export
  // went), else hides the notice.
  const auto finish = [weak](const std::optional<std::string>& error,
                             const std::string& told = std::string()) {
    // The answer can come after the list's view was taken down, so both the controller and the
    // view are looked up anew.
    const auto self = weak.lock();
    if (!self || !self->state_.view)
      return;
    self->state_.view->showStatus(error.value_or(told), error.has_value());
    self->refreshNativeCards();
  };
  // Runs `run` in its turn, as the page's requests run, refused once the quit is
  // decided and, when `epochGuarded`, when the store was replaced meanwhile. `id`,
  // when given, is marked pending until the answer; `succeeded`, when given,
  // answers a success in place of hiding the notice.
  const auto command = [this, weak, finish](bool epochGuarded,
                                            std::function<void(const ReplyCallback&)> run,
                                            std::optional<std::string> id,
                                            std::function<void(const Json&)> succeeded = nullptr) {
    // Marked before the request is handed over, so the card already shows as pending while it
    // waits its turn. The raw this is used only during the present call; what runs later goes
    // through weak.
    if (id) {
      markNativeCardPending(*id);
      refreshNativeCards();
    }
    requestInTurn(
        epochGuarded,
        [weak, finish, id, succeeded](std::optional<Json> result,
                                      std::optional<std::string> error) {
          // Copied out of the result now, because the result is wiped before finish shows the
          // text.
          const std::string told =
              result && result->is_object() ? stringMember(*result, "notice").value_or("") : "";
          // Taken off on failure as well as success, and before finish or succeeded refresh the
          // list, which would otherwise draw the card as pending once more.
          if (const auto self = weak.lock(); self && id)
            self->unmarkNativeCardPending(*id);
          if (!error && succeeded)
            succeeded(result.value_or(Json()));
          // A reveal's value is read again by the refresh; this one goes.
          if (result)
            wipeJson(*result);
          // One of the two ends the request: succeeded alone answers a success when it was given,
          // and finish handles everything else. An error therefore reaches the notice even for a
          // copy, which brings its own succeeded.
          if (error || !succeeded)
            finish(error, told);
        },
        std::move(run));
  };
  const auto lookup = [this](const std::string& id) { return store_.cards->card(id); };
  // "previewFile" and "exportFile" as the page asks them.
  const auto fileAction = [weak](const std::string& id, bool exportFile) {
    // Only builds the request; command runs it later. Preview and export differ in nothing but the
    // flag.
    return [weak, id, exportFile](const ReplyCallback& reply) {
      if (const auto self = weak.lock())
        self->files_.fileAction(Json{{"id", id}}, exportFile, {}, alwaysValid, reply);
    };
  };

  switch (action.kind) {
  case Kind::add: {
    Json card = {{"id", makeUuid()}, {"type", action.type}, {"title", ""},
                 {"value", ""},      {"protected", false},  {"pinned", false}};
    // "all" and the empty id are not groups to file a card under. With group "g1" showing, the new
    // card starts with groupID "g1"; under "all" it has no groupID member.
    if (list.groupID != "all" && !list.groupID.empty())
      card["groupID"] = list.groupID;
    return presentNativeOrdinaryEditor(card, true);
  }
  case Kind::edit: {
    // Read from the store at the moment of the click, as the row may show a card that has since
    // been removed.
    const std::optional<Json> card = lookup(action.id);
    if (!card)
      return;
    if (!boolMember(*card, "protected"))
      return presentNativeOrdinaryEditor(*card, false);
    // The protected editor is the card windows' own.
    return command(
        false,
        [weak, id = action.id](const ReplyCallback& reply) {
          if (const auto self = weak.lock())
            self->cardWindows_.openProtectedCard(id, true, reply);
        },
        action.id);
  }
  case Kind::copy: {
    const std::optional<Json> card = lookup(action.id);
    // Fixed at the click, since it decides below how the answer is read. A card no longer found
    // counts as not concealed; the request is still made and its answer settles what is shown.
    const bool concealed = card && boolMember(*card, "protected");
    // Said as the page says it; a protected copy counts down to its withdrawal.
    return command(
        false,
        [weak, id = action.id](const ReplyCallback& reply) {
          if (const auto self = weak.lock())
            self->cards_.copyCard(Json{{"id", id}}, alwaysValid, reply);
        },
        action.id,
        [weak, finish, concealed](const Json& written) {
          const auto self = weak.lock();
          if (!self || !self->state_.view)
            return;
          // Without an error a plain copy counts as done only when the answer is exactly true; for
          // a protected card the answer's value is not examined.
          if (!concealed && written != Json(true))
            return finish(std::string(kCopyFailed));
          self->state_.view->showStatus(kCopied, false);
          // A plain copy clears copyNotice, so the notice kept for an earlier protected copy does
          // not outlive it.
          self->state_.copyNotice = concealed ? std::optional(std::string(kCopied)) : std::nullopt;
          self->refreshNativeCards();
        });
  }
  case Kind::copySelection: {
    const std::optional<Json> card = lookup(action.id);
    if (!card)
      return;
    Json selection = {{"start", action.start}, {"end", action.end}, {"text", action.text}};
    // An unprotected memo's text is in the store already, so its selection is copied at once, with
    // no turn to wait for and no pending mark. A Failure thrown on the way is shown as the
    // notice's error.
    if (!boolMember(*card, "protected")) {
      try {
        const std::string memo = stringMember(*card, "value").value_or("");
        cards_.copyPlainText(MemoCopySelection::text(memo, &selection));
      } catch (const Failure& failure) {
        finish(failure.description());
      }
      return;
    }
    // A protected selection needs a lease that still runs and a card that is not masked. The
    // lease's id travels with the request, so it names the read that was current at the click, not
    // one begun while it waited.
    const auto lease = reads_.currentLease(action.id);
    if (!lease || list.masked.count(action.id)) {
      wipeJson(selection);
      return finish(std::string(kReadEnded));
    }
    // A protected memo's selection is revealed text: it waits its turn wiped.
    auto payload = std::make_shared<WipedJson>(
        Json{{"id", action.id}, {"selection", std::move(selection)}, {"leaseID", lease->leaseID}});
    // Goes past command, so the card is not marked pending. The result is wiped unread and only an
    // error is passed on to the notice.
    requestInTurn(
        false,
        [finish](std::optional<Json> result, std::optional<std::string> error) {
          if (result)
            wipeJson(*result);
          finish(error);
        },
        [weak, payload](const ReplyCallback& reply) {
          if (const auto self = weak.lock())
            self->cards_.copyCard(**payload, alwaysValid, reply);
        });
    return;
  }
  case Kind::preview:
    // Masking is the list's own state and outlasts a single read, so preview and unlock both take
    // it off before they ask; a mark left from an earlier read would otherwise still be in the
    // set.
    list.masked.erase(action.id);
    return command(false, fileAction(action.id, false), action.id);
  case Kind::revealSource:
    return command(
        false,
        [weak, id = action.id](const ReplyCallback& reply) {
          if (const auto self = weak.lock())
            self->files_.revealSourceFile(Json{{"id", id}}, {}, alwaysValid, reply);
        },
        action.id);
  case Kind::export_:
    return command(false, fileAction(action.id, true), action.id);
  case Kind::unlock:
    list.masked.erase(action.id);
    return command(
        false,
        [weak, id = action.id](const ReplyCallback& reply) {
          if (const auto self = weak.lock())
            self->reads_.revealProtectedCard(id, reply);
        },
        action.id);
  // Masking hides the text without ending the read, so no request is made. It has meaning only
  // while a lease runs; after that the user is told the read is over.
  case Kind::toggleMask: {
    if (!reads_.currentLease(action.id))
      return finish(std::string(kReadEnded));
    // erase answers how many ids it removed: 0 means the card was not masked, so it is added. A
    // first click masks the card and a second one shows it again.
    if (!list.masked.erase(action.id))
      list.masked.insert(action.id);
    return refreshNativeCards();
  }
  // Passes no id to command, so the card is not marked pending while it is being locked.
  case Kind::lock:
    list.masked.erase(action.id);
    return command(
        false,
        [weak, id = action.id](const ReplyCallback& reply) {
          if (const auto self = weak.lock())
            self->protection_.lockCard(id, reply);
        },
        std::nullopt);
  // The payload holds the state wanted, not a request to flip it, so carrying it out twice ends
  // the same. It is epoch guarded because it writes to the store.
  case Kind::pin:
    return command(
        true,
        [weak,
         payload = Json{{"id", action.id}, {"pinned", action.pinned}}](const ReplyCallback& reply) {
          if (const auto self = weak.lock())
            self->cards_.setCardPinned(payload, reply);
        },
        std::nullopt);
  case Kind::delete_: {
    PanelWindow* panel = panel_.window();
    // The alert needs a panel window to stand on, and an empty selection has nothing to confirm.
    if (!panel || action.ids.empty())
      return;
    AlertSheetOptions options;
    options.message = kDeleteMessage;
    options.informative =
        "선택한 " + std::to_string(action.ids.size()) + "개 항목과 첨부파일을 삭제합니다.";
    // GTK's order: the safe answer on the left, with the focus; the action on the right.
    options.buttons = {"취소", "삭제"};
    // Shared with the alert's callback, so the scope outlasts this method and stays until the user
    // has answered.
    auto modal = std::make_shared<ModalScope>(services_.scheduler);
    services_.sheets.beginAlert(
        *panel, options,
        [weak, finish, modal, epoch = storeEpoch(),
         ids = action.ids](long response, std::vector<std::filesystem::path>) mutable {
          modal.reset();
          const auto self = weak.lock();
          // Buttons count from alertFirstButton in the order given above, so + 1 is the delete
          // button. Any other response, or a store replaced while the alert stood, deletes
          // nothing.
          if (!self || response != sheet_response::alertFirstButton + 1 ||
              self->storeEpoch() != epoch)
            return;
          // Guarded again, because the comparison above covers only the time the alert stood; the
          // store can still be replaced while the request waits its turn.
          self->requestInTurn(
              true,
              [finish](std::optional<Json>, std::optional<std::string> error) { finish(error); },
              [weak, payload = Json{{"ids", ids}}](const ReplyCallback& reply) {
                if (const auto self = weak.lock())
                  self->cards_.deleteCards(payload, reply);
              });
        });
    return;
  }
  case Kind::reorder:
    // The ids are taken as the new order of the cards, and a group or a search shows only some of
    // them. A query of nothing but blanks counts as no search.
    if (list.groupID != "all" || !unicode::trimmed(list.searchQuery).empty())
      return;
    return command(
        true,
        [weak, payload = Json{{"ids", action.ids}}](const ReplyCallback& reply) {
          if (const auto self = weak.lock())
            self->cards_.reorderCards(payload, reply);
        },
        std::nullopt);
  case Kind::moveGroup: {
    if (action.ids.empty())
      return;
    Menu menu;
    // The empty id stands for no group and comes first, so cards can also be moved out of their
    // group.
    std::vector<CardGroup> groups = {{"", kUngrouped}};
    for (CardGroup& group : store_.cards->groups())
      groups.push_back(std::move(group));
    for (const CardGroup& group : groups) {
      MenuItem item;
      item.title = group.name;
      item.action = "nativeGroupChosen";
      // Each item carries its whole request, with the epoch of when the menu was built, so
      // nativeGroupChosen can tell whether the store is still the same one.
      item.run = [weak, choice = Json{
                            {"ids", action.ids}, {"groupID", group.id}, {"epoch", storeEpoch()}}] {
        if (const auto self = weak.lock())
          self->nativeGroupChosen(choice);
      };
      menu.items.push_back(std::move(item));
    }
    auto modal = std::make_shared<ModalScope>(services_.scheduler);
    // The menu opens one toolbar height short of the surface's full height, or at 0 on a surface
    // lower than the toolbar.
    const double height = list.surface->size().height;
    list.surface->popUpMenu(menu, {90, std::max(height - NativeCardsView::kToolbarHeight, 0.0)},
                            [modal]() mutable { modal.reset(); });
    return;
  }
  }
}

// Wraps the reply so that the list is refreshed before answered runs. A request refused before run
// is called never gets that wrapped reply, which is one reason the answers here refresh the list
// themselves.
void NativeCardsController::requestInTurn(bool epochGuarded, ReplyCallback answered,
                                          std::function<void(const ReplyCallback&)> run) {
  panel_.inTurn(epochGuarded, std::move(answered),
                [weak = weakSelf(), run = std::move(run)](const ReplyCallback& reply) {
                  run(reply.precededBy([weak] {
                    if (const auto self = weak.lock())
                      self->refreshNativeCards();
                  }));
                });
}

void NativeCardsController::nativeGroupChosen(const Json& choice) {
  // A choice without an epoch compares unequal to any string and is dropped like an outdated one.
  const std::optional<std::string> epoch = stringMember(choice, "epoch");
  if (!choice.is_object() || epoch != storeEpoch())
    return;
  // The epoch has served its purpose here and is taken out; cardGroups receives the ids, the
  // groupID and the action "move".
  Json payload = choice;
  payload.erase("epoch");
  payload["action"] = "move";
  const std::weak_ptr<NativeCardsController> weak = weakSelf();
  requestInTurn(
      true,
      [weak](std::optional<Json>, std::optional<std::string> error) {
        const auto self = weak.lock();
        if (!self || !self->state_.view)
          return;
        NativeCardsView& view = *self->state_.view;
        // Editing ends only when the cards were moved; after an error the list stays in editing so
        // the user can try again.
        if (!error)
          view.setEditing(false);
        view.showStatus(error.value_or(kMoved), error.has_value());
        self->refreshNativeCards();
      },
      [weak, payload = std::move(payload)](const ReplyCallback& reply) {
        if (const auto self = weak.lock())
          self->cards_.cardGroups(payload, reply);
      });
}

// The order of the tests matters: lockAll is dealt with before any test of visibility or focus
// that could turn it away.
void NativeCardsController::nativeCardsHeaderAction(const Json& payload,
                                                    const ReplyCallback& reply) {
  const std::optional<std::string> action = stringMember(payload, "action");
  // A lock is never refused, whether or not the application is in front.
  if (action == "lockAll") {
    protection_.lockProtected(ProtectedLockReason::manual);
    refreshNativeCards();
    return reply(Json(true), std::nullopt);
  }
  // The page's Ctrl+N where this list's add button is the one: what the button opens.
  if (action == "add") {
    if (!state_.visible || !state_.view)
      return reply(std::nullopt, std::string(kComeBack));
    state_.view->toolbarClicked(NativeToolbarButton::add);
    state_.surface->render();
    return reply(Json(true), std::nullopt);
  }
  // A payload without an action also ends here, as an absent value is unequal to "unlockAll".
  if (action != "unlockAll")
    return reply(std::nullopt, std::string(kUnsupportedCardRequest));
  if (!state_.visible || !services_.application.isActive() || !reads_.readWindowAvailable())
    return reply(std::nullopt, std::string(kComeBack));

  // One mark per card for this request; other requests keep theirs.
  std::vector<std::string> marked =
      store_.cards ? store_.cards->protectedCards().protectedCardIDs() : std::vector<std::string>{};
  for (const std::string& id : marked)
    markNativeCardPending(id);
  refreshNativeCards();
  reads_.revealAllProtectedCards(
      [weak = weakSelf(), marked, reply](std::optional<Json>, std::optional<std::string> error) {
        const auto self = weak.lock();
        if (!self)
          return;
        // Takes off exactly the marks set above, from the copied list, even if the store's
        // protected cards have changed while the user was authenticating.
        for (const std::string& id : marked)
          self->unmarkNativeCardPending(id);
        // Cleared after an error too, together with the marks, before the refresh draws the rows.
        self->state_.masked.clear();
        self->refreshNativeCards();
        if (error)
          return reply(Json(false), error);
        reply(Json(true), std::nullopt);
      });
}

} // namespace zindle
