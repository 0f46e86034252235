// CardsController carries the page's card commands: saving, pinning, ordering,
// deleting, groups and copying a memo. It holds no state of its own: the cards are
// the store's, and whatever else a command needs (publication, protected access,
// staged files, open editors) it asks of its Host.
#pragma once

#include "base/failure.h"
#include "base/json.h"
#include "base/secret_bytes.h"
#include "bridge/reply.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/pasteboard.h"
#include "protection/protected_key.h"
#include "protection/read_sessions.h"
#include "storage/store_state.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace zindle {

class CardsController {
public:
  using ReadSessionResult = std::variant<ProtectedReadSessions::Entry, Failure>;
  using ReadSessionCompletion = std::function<void(ReadSessionResult)>;

  // A file staged for a card that is not saved yet, as the files subsystem holds it.
  struct StagedFile {
    const std::string& name;
    const SecretBytes& data;
    double expires; // uptime seconds
    const std::optional<Bytes>& sourceBookmark;
  };

  // What the commands ask of the rest of the application.
  class Host {
  public:
    virtual ~Host() = default;

    // The change of the store made, published and answered with the state, or the
    // error text (PanelController::mutation). From work that holds the store.
    virtual void mutation(const ReplyCallback& reply,
                          const std::function<void(StoreDone done)>& change) = 0;
    // The page failed to load.
    virtual bool pageLoadFailed() const = 0;
    // Revealed content may be shown now; an authentication is pending.
    virtual bool readWindowAvailable() const = 0;
    virtual bool authenticating() const = 0;
    // A card editor of either kind is open.
    virtual bool cardEditorOpen() const = 0;

    // Protected access: the key after an authentication; a card's read lease now or
    // after one; the lease table and the withdrawal of ended leases.
    virtual void withProtectedKey(const std::string& reason, KeyCompletion completion) = 0;
    virtual void withProtectedReadSession(const std::string& id, const std::string& reason,
                                          ReadSessionCompletion completion) = 0;
    virtual ProtectedReadSessions& readSessions() = 0;
    virtual void revokeReadSessions(const std::vector<ProtectedReadSessions::Revoked>& revoked) = 0;
    virtual bool validReadSession(const ProtectedReadSessions::Entry& lease) const = 0;
    // Withdraws protected content of these cards: their editors, their waiting reads.
    virtual void closeProtectedEditors(const std::set<std::string>& cardIDs) = 0;
    virtual void advanceReadRequestGeneration(const std::string& cardID) = 0;
    // Protected text on the pasteboard under the lease; whether it took it.
    virtual bool copyProtected(const std::string& text,
                               const ProtectedReadSessions::Entry* session) = 0;

    // Staged files: one by its staging id, and the save's end of it.
    virtual std::optional<StagedFile> stagedFile(const std::string& id) const = 0;
    virtual void consumePendingFile(const std::string& id) = 0;

    // The clipboard history must not take in the application's own copy.
    virtual void ignoreOwnClipboardChange(long changeCount) = 0;
  };

  CardsController(Application& application, Clock& clock, Pasteboard& pasteboard, StoreState& store,
                  Host& host);
  ~CardsController();
  CardsController(const CardsController&) = delete;
  CardsController& operator=(const CardsController&) = delete;

  // Answers still owed find the controller gone from here on, as if it were
  // destroyed; the application ends them early on its way out.
  void abandonAnswers() { alive_.reset(); }

  // Each command answers through `reply` exactly once, with the sanitized state
  // after a published change or with the error text; all need a loaded store.
  // cards/save_card.cpp: a new or edited card from the page ({"card": {...}}).
  void saveCard(const Json& payload, const ReplyCallback& reply);
  // The protected path: after the authentication, with the staged file taken now.
  void saveProtectedCard(Json card, std::optional<std::string> stagedID,
                         const ReplyCallback& reply);
  // cards/pin_reorder_delete.cpp: {"id", "pinned"}; {"ids"} of every card in the new
  // order; {"ids"} of 1 to 1,000 cards to delete.
  void setCardPinned(const Json& payload, const ReplyCallback& reply);
  void reorderCards(const Json& payload, const ReplyCallback& reply);
  void deleteCards(const Json& payload, const ReplyCallback& reply);
  // cards/card_groups_command.cpp: creates, renames or deletes a group, or moves
  // cards, while the panel is in front and nothing else is in progress.
  void cardGroups(const Json& payload, const ReplyCallback& reply);
  // cards/copy_card.cpp: puts a memo on the pasteboard ({"id"}, or with
  // "selection" and "leaseID" for part of a revealed protected memo). `sourceValid`
  // tells, after a wait, whether whoever asked still exists. Answers a Boolean.
  void copyCard(const Json& payload, const std::function<bool()>& sourceValid,
                const ReplyCallback& reply);
  // The protected forms' last step: the memo opened with the lease's key, cut and
  // copied while the lease and whoever asked still stand.
  void copyUnderLease(const Json& payload, const ProtectedReadSessions::Entry& lease,
                      const std::function<bool()>& sourceValid, const ReplyCallback& reply);
  // Writes plain text to the general pasteboard as the application's own copy;
  // whether the desktop took it.
  bool copyPlainText(const std::string& text);

private:
  // For callbacks that may outlive the controller.
  std::weak_ptr<CardsController> weakSelf() const { return alive_; }
  // `done`, after the staged file `stagedID` is used up by a save that succeeded.
  StoreDone usingUp(std::optional<std::string> stagedID, StoreDone done);

  std::shared_ptr<CardsController> alive_;
  Application& application_;
  Clock& clock_;
  Pasteboard& pasteboard_;
  StoreState& store_;
  Host& host_;
};

} // namespace zindle
