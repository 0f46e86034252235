// CardWindowsController opens the card windows of the application: a viewer of a
// card a feature has read (a protected one under its read lease) and the editor of
// a protected card under an edit lease of its own, whose save it carries out. It
// keeps the windows by window token, and what each read lease opened, so that the
// lease's end closes them. What the windows' buttons do, and everything protected,
// it asks of the Host. Main thread only.
#pragma once

#include "base/json.h"
#include "base/secret_bytes.h"
#include "bridge/reply.h"
#include "files/files_controller.h"
#include "platform/application.h"
#include "platform/panel_window.h"
#include "protection/access_gate.h"
#include "protection/clipboard_ownership.h"
#include "protection/protected_editor_context.h"
#include "protection/protected_key.h"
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

class CardWindowsController {
public:
  struct WindowsState {
    CardWindowRegistry cardWindows;           // the presenters' windows, by window token
    ProtectedSheetRegistry readSessionSheets; // sheets opened under each read lease
    // The window tokens opened under each read lease, by lease id.
    std::map<std::string, std::set<std::string>> readSessionWindows;
  };

  using ParentWindow = FilesController::ParentWindow;
  using RequestWindow = FilesController::RequestWindow;

  // What the card windows ask of the rest of the application.
  class Host {
  public:
    virtual ~Host() = default;
    // Ends when the application starts to go: a window's late call finds nobody.
    virtual std::weak_ptr<void> lifetime() const = 0;
    // The panel, once it is made.
    virtual PanelWindow* panelWindow() = 0;
    virtual void errorAlert(const std::string& text) = 0;
    // The page: an event, and the publication of the changed store.
    virtual void jsEvent(std::string_view name, const Json& detail) = 0;
    virtual void publishState(bool replacingStore) = 0;

    // What a window's buttons ask of the cards and the files.
    virtual void copyCard(const Json& payload, const std::function<bool()>& sourceValid,
                          const ReplyCallback& reply) = 0;
    virtual void fileAction(const Json& payload, bool exportFile, ParentWindow parentWindow,
                            std::function<bool()> sourceValid, ReplyCallback reply) = 0;
    virtual void revealSourceFile(const Json& payload, ParentWindow parentWindow,
                                  std::function<bool()> sourceValid, ReplyCallback reply) = 0;
    // Whether the native list has an ordinary editor or its new-card form open.
    virtual bool nativeEditorsOpen() const = 0;

    // Protection: the gate, the read leases, the key, the open protected editors and
    // the protected copy on the pasteboard.
    virtual const std::shared_ptr<AccessGate>& accessGate() = 0;
    virtual ProtectedReadSessions& readSessions() = 0;
    virtual bool validReadSession(const ProtectedReadSessions::Entry& lease) const = 0;
    virtual std::optional<ProtectedReadSessions::Entry>
    currentReadSession(const ProtectedReadSessions::Entry& lease) const = 0;
    virtual std::uint64_t readRequestGeneration(std::string_view cardID) const = 0;
    virtual bool readWindowAvailable() const = 0;
    virtual void revokeReadSessions(const std::vector<ProtectedReadSessions::Revoked>& revoked) = 0;
    virtual void closeReadPresentations(const std::string& leaseID) = 0;
    virtual Json protectedReadResponse(const Json& card,
                                       const ProtectedReadSessions::Entry& session) const = 0;
    virtual void withProtectedKey(const std::string& reason, KeyCompletion completion) = 0;
    virtual std::map<std::string, ProtectedEditorContext>& protectedEditors() = 0;
    virtual const ProtectedClipboardOwnership& protectedClipboard() const = 0;
    virtual bool copyProtected(const std::string& text, std::optional<std::string> leaseID,
                               double lifetime) = 0;
    virtual void clearProtectedClipboard() = 0;
  };

  CardWindowsController(CardWindowServices services, Application& application, StoreState& store,
                        Host& host);
  CardWindowsController(const CardWindowsController&) = delete;
  CardWindowsController& operator=(const CardWindowsController&) = delete;

  const WindowsState& state() const { return windows_; }
  WindowsState& state() { return windows_; }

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
  // Whether a card editor of either kind is open (a protected editor, or the native
  // list's ordinary editor or new-card form); group changes and a change of
  // card-list mode wait until it is saved or closed.
  bool cardEditorOpen() const;

private:
  // A reference for callbacks that may outlive the application: it locks to
  // nothing once the Host's lifetime ended.
  std::weak_ptr<CardWindowsController> weakSelf();

  CardWindowServices services_;
  Application& application_;
  StoreState& store_;
  Host& host_;
  WindowsState windows_;
};

} // namespace zindle
