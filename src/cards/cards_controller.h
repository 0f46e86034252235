// CardsController carries the page's card commands: saving, pinning, ordering,
// deleting, groups and copying a memo. It holds no state of its own: the cards are
// the store's; it publishes through the panel, reaches protected content through
// protection and the read leases, and takes staged files from the files. Whether an
// editor is open and the clipboard history's view of its copies are its Host's.
#pragma once

#include "base/failure.h"
#include "base/json.h"
#include "base/secret_bytes.h"
#include "bridge/panel_controller.h"
#include "bridge/reply.h"
#include "files/files_controller.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/pasteboard.h"
#include "protection/protected_key.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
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

  // What the commands need of the card windows and the clipboard history, which
  // cards may not reach themselves.
  class Host {
  public:
    virtual ~Host() = default;
    // A card editor of either kind is open.
    virtual bool cardEditorOpen() const = 0;
    // The clipboard history must not take in the application's own copy.
    virtual void ignoreOwnClipboardChange(long changeCount) = 0;
  };

  CardsController(Application& application, Clock& clock, Pasteboard& pasteboard, StoreState& store,
                  PanelController& panel, ReadAccess& reads, ProtectionController& protection,
                  FilesController& files, Host& host);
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
  // The page's "copyCard" (as copyCard, asked by the panel, which always stands)
  // and "copy" ({"text"}: whether the pasteboard took it).
  void copyCardCommand(const Json& payload, const ReplyCallback& reply);
  void copyCommand(const Json& payload, const ReplyCallback& reply);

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
  PanelController& panel_;
  ReadAccess& reads_;
  ProtectionController& protection_;
  FilesController& files_;
  Host& host_;
};

} // namespace zindle
