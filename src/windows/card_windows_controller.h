// CardWindowsController opens the card windows of the application: a viewer of a
// card a feature has read (a protected one under its read lease, as "protectedCard"
// asks) and the editor of a protected card under an edit lease of its own, whose
// save it carries out. It keeps the windows by window token, and what each read
// lease opened, so that the lease's end closes them. What the windows' buttons do
// it asks of the cards and the files, what is protected of protection. Main thread
// only.
#pragma once

#include "base/json.h"
#include "base/secret_bytes.h"
#include "bridge/reply.h"
#include "files/files_controller.h"
#include "platform/application.h"
#include "platform/panel_window.h"
#include "protection/access_gate.h"
#include "protection/clipboard_ownership.h"
#include "protection/protected_content_observer.h"
#include "protection/protected_editor_context.h"
#include "protection/protected_key.h"
#include "protection/read_access.h"
#include "protection/read_sessions.h"
#include "storage/store_state.h"
#include "windows/card_window.h"
#include "windows/card_window_registry.h"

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

class CardsController;
class PanelController;
class ProtectionController;

class CardWindowsController final : public ProtectedContentObserver {
public:
  struct WindowsState {
    CardWindowRegistry cardWindows; // the presenters' windows, by window token
    // The window tokens opened under each read lease, by lease id.
    std::map<std::string, std::set<std::string>> readSessionWindows;
  };

  using ParentWindow = FilesController::ParentWindow;
  using RequestWindow = FilesController::RequestWindow;

  // What the card windows ask of the application above them.
  class Host {
  public:
    virtual ~Host() = default;
    virtual void errorAlert(const std::string& text) = 0;
    // Whether the native list has an ordinary editor or its new-card form open.
    virtual bool nativeEditorsOpen() const = 0;
  };

  // `lifetime` ends when the application starts to go: a window's late call finds
  // nobody from then on.
  CardWindowsController(CardWindowServices services, Application& application, StoreState& store,
                        PanelController& panel, ProtectionController& protection, ReadAccess& reads,
                        FilesController& files, CardsController& cards,
                        std::weak_ptr<void> lifetime, Host& host);
  CardWindowsController(const CardWindowsController&) = delete;
  CardWindowsController& operator=(const CardWindowsController&) = delete;

  // ProtectedContentObserver: a lock closes the protected windows; an ended lease
  // or edit lease closes the windows it opened; after an authentication the
  // protected windows come forward, without the focus, as the dialog may have
  // covered them.
  void locked(ProtectedLockReason reason) override;
  void readLeaseClosed(const std::string& leaseID) override;
  void protectedEditorsEnded(const std::set<std::string>& windowTokens) override;
  void authenticationFinished() override;

  const WindowsState& state() const { return windows_; }
  // Tests set up what a scenario needs; the application changes it through the
  // methods above.
  WindowsState& stateForTesting() { return windows_; }

  // windows/card_window_services.cpp: what a card window is built with; the window
  // a request's sheets go on, and whether it is on screen.
  CardWindowServices cardWindowServices();
  RequestWindow requestWindow(const ParentWindow& parent) const;

  // windows/card_window_presenters.cpp: a viewer of a card a feature has read (a
  // protected one under its read lease), registered under a fresh window token and
  // shown in front. Editing a protected card goes to its protected editor. The
  // alert reply shows an error text of an action started in a card window.
  // Each answers whether a window opened.
  bool presentCard(const Json& card, std::optional<SecretBytes> attachment, bool editing,
                   std::optional<ProtectedReadSessions::Entry> session);
  // The editor of a protected card under an edit lease of its own (300 s), opened
  // only while the read lease is valid and the card still at its revision.
  bool presentProtectedEditor(const Json& card, std::optional<SecretBytes> attachment,
                              const ProtectedReadSessions::Entry& session);
  // Whether the protected editor under `token` may still act.
  bool validProtectedEditor(const std::string& token);
  // The editor's save: staying protected uses the edit lease's key; turning
  // protection off authenticates again. The save waits its turn behind what
  // changes the store meanwhile and asks again then whether the editor may save;
  // then the store, the publication, and the card's read lease moved along.
  void saveProtectedEdit(const std::string& token, Json record, std::optional<SecretBytes> bytes,
                         NativeCardWindow::SaveCompletion completion);
  // `leavingKey`: the key of an authentication that turns protection off.
  void queueProtectedEdit(const std::string& token, Json record, std::optional<SecretBytes> bytes,
                          std::optional<SecretBytes> leavingKey,
                          NativeCardWindow::SaveCompletion completion);
  void commitProtectedEdit(const std::string& token, Json record, std::optional<SecretBytes> bytes,
                           const SecretBytes* leavingKey,
                           NativeCardWindow::SaveCompletion completion);
  // After the store took the editor's save: the read lease `leaseBefore` follows the
  // card to its new revision, the state is published and the page hears of it.
  void protectedEditSaved(const std::string& cardID,
                          const std::optional<ProtectedReadSessions::Entry>& leaseBefore);
  ReplyCallback alertReply();
  // windows/protected_card_command.cpp: "protectedCard" ({"id", "action": "view" or
  // "edit"}) and its typed form: the card read under its lease and shown in a card
  // window; true once a window opened.
  void protectedCardCommand(const Json& payload, const ReplyCallback& reply);
  void openProtectedCard(const std::string& id, bool editing, const ReplyCallback& reply);

  // Whether a card editor of either kind is open (a protected editor, or the native
  // list's ordinary editor or new-card form); group changes and a change of
  // card-list mode wait until it is saved or closed.
  bool cardEditorOpen() const;
  // Closes every card window, on the application's way out.
  void closeAllWindows() { windows_.cardWindows.closeAll(); }
  // After a publication: the windows of cards deleted, changed in protection or, for
  // an ordinary card, in attachment, close.
  void closeChangedCards(const CardStore& cards) {
    windows_.cardWindows.closeChangedCards(
        [&cards](const std::string& id) { return cards.card(id); });
  }

private:
  // A reference for callbacks that may outlive the application: it locks to
  // nothing once the application's lifetime ended.
  std::weak_ptr<CardWindowsController> weakSelf();

  CardWindowServices services_;
  Application& application_;
  StoreState& store_;
  PanelController& panel_;
  ProtectionController& protection_;
  ReadAccess& reads_;
  FilesController& files_;
  CardsController& cards_;
  std::weak_ptr<void> lifetime_;
  Host& host_;
  WindowsState windows_;
};

} // namespace zindle
