// NativeCardsController runs the native card list: the list in the panel and its
// layout handshake with the page, its refresh from the store and the read leases,
// what its buttons do, the ordinary editors opened from it, and the preferences,
// whose card-list mode it owns. It owns the list's state, takes the panel, the read
// leases, protection, the files, the card commands and the card windows by
// reference and calls them itself; its Host has only what lies above it. Main
// thread only.
#pragma once

#include "base/json.h"
#include "bridge/reply.h"
#include "cardlist/native_card_types.h"
#include "cardlist/native_cards_surface.h"
#include "cardlist/native_cards_view.h"
#include "platform/application.h"
#include "platform/scheduler.h"
#include "platform/sheets.h"
#include "platform/text_measurer.h"
#include "protection/protected_content_observer.h"
#include "protection/protected_key.h"
#include "protection/read_sessions.h"
#include "storage/store_state.h"
#include "windows/card_window.h"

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
class CardWindowsController;
class FilesController;
class PanelController;
class PanelWindow;
class ProtectionController;
class ReadAccess;
class WebView;

class NativeCardsController final : public ProtectedContentObserver {
public:
  // What the list asks of the layer above it.
  class Host {
  public:
    virtual ~Host() = default;
    // The quit is decided or being asked for, or an update is being installed.
    virtual bool quitting() const = 0;
    // Saved preferences reach the launcher's theme and the calendar reminders,
    // before the page's bootstrap is made again.
    virtual void preferencesSaved() = 0;
  };

  // The desktop's parts the list uses; the list's widget and text metrics may be
  // missing, and then there is no native list.
  struct Services {
    Application& application;
    Scheduler& scheduler;
    Sheets& sheets;
    NativeCardsSurfaces* surfaces = nullptr;
    const TextMeasurer* textMeasurer = nullptr;
  };

  // A revealed value is kept only with the lease and revision it was read under.
  struct NativeCardValue {
    std::string leaseID;
    std::string revision;
    std::string value;
  };
  struct NativeCardsState {
    std::unique_ptr<NativeCardsView> view; // the model, made with the panel
    std::unique_ptr<NativeCardsSurface> surface;
    bool visible = false;
    std::string groupID = "all"; // "all", "" (no group) or a group id
    std::string searchQuery;
    // Cards with a request in flight, with one mark per request: a reply takes
    // away only its own mark.
    std::map<std::string, int> pending;
    std::set<std::string> masked;
    std::map<std::string, NativeCardValue> values;
    std::unique_ptr<Timer> ticker;
    // Ordinary editors by window token, and each card as it was when opened.
    std::map<std::string, std::shared_ptr<NativeCardWindow>> editors;
    std::map<std::string, Json> editorOriginals;
    // The notice of a protected copy while it counts down to the copy's withdrawal.
    std::optional<std::string> copyNotice;
  };

  NativeCardsController(Services services, StoreState& store, PanelController& panel,
                        ReadAccess& reads, ProtectionController& protection, FilesController& files,
                        CardsController& cards, CardWindowsController& cardWindows, Host& host);
  ~NativeCardsController();
  NativeCardsController(const NativeCardsController&) = delete;
  NativeCardsController& operator=(const NativeCardsController&) = delete;

  // ProtectedContentObserver: a lock first wipes what the list revealed and closes
  // its ordinary editors; ended leases take their revealed values out of the list.
  void lockBegins(ProtectedLockReason) override {
    clearNativeCardsContent();
    closeNativeOrdinaryEditors();
  }
  void readLeasesRevoked(const std::vector<ProtectedReadSessions::Revoked>&) override {
    if (state_.view)
      state_.view->clearSensitiveContent();
    refreshNativeCards();
  }

  const NativeCardsState& state() const { return state_; }
  // Tests only: the list changes its state through the methods below.
  NativeCardsState& stateForTesting() { return state_; }
  // Whether an ordinary editor opened from the list is open.
  bool editorsOpen() const { return !state_.editors.empty(); }
  // On the way out: the countdown of the leases shown stops.
  void stopTicker();
  // The whole store was replaced: the filter, the search and the edit mode reset.
  void storeReplaced();

  // cardlist/native_cards_mode.cpp
  static bool nativeCardsMode(const Json* settings);
  bool usesNativeCards() const;
  // "savePreferences" ({"preferences": {...}} or {"preferences": {"privateContent":
  // {...}}}): the sanitized state after saving the preference keys, the clipboard
  // history's excepted. A change of card-list mode locks the protected cards.
  void savePreferencesCommand(const Json& payload, const ReplyCallback& reply);
  // cardlist/native_cards_glue.cpp: the list in the panel, the layout handshake
  // with the page ("quovin-native-layout", "nativeCardsLayout") and the refresh,
  // which ends with "quovin-native-cards-state".
  void installNativeCards();
  void requestNativeCardsLayout();
  void receiveNativeCardsLayout(const Json& payload, const ReplyCallback& reply);
  // "nativeCardsFocus" ({"direction": "forward" or "backward"}): the page's Tab
  // order reached the list's place, which takes the focus at its first control or
  // its last. false leaves the focus with the page, which moves on past the list.
  void focusCommand(const Json& payload, const ReplyCallback& reply);
  // Skipped when nothing the list shows has changed since the last one: the store,
  // the read leases, the list's own marks, filter and view, and the time left on
  // the leases shown. Otherwise the store's sanitized state is built once.
  void refreshNativeCards();
  // Forgets revealed values and masks and wipes the list, for a lock.
  void clearNativeCardsContent();
  std::set<std::string> nativeCardsPendingIDs() const;
  void markNativeCardPending(const std::string& id);
  void unmarkNativeCardPending(const std::string& id);
  // How often a refresh built the list from the store's sanitized state.
  std::uint64_t refreshBuilds() const { return builds_; }

  // cardlist/native_card_actions.cpp: what the list's buttons do, and
  // "nativeCardsAction" ({"action": "lockAll", "unlockAll" or "add"}).
  void performNativeCardAction(const NativeCardAction& action);
  void nativeCardsHeaderAction(const Json& payload, const ReplyCallback& reply);
  // The group menu's choice: {"ids", "groupID", "epoch"}.
  void nativeGroupChosen(const Json& choice);

  // cardlist/native_ordinary_editors.cpp: new and ordinary cards edited in card
  // windows opened from the list.
  void presentNativeOrdinaryEditor(const Json& card, bool isNew);
  void closeNativeOrdinaryEditors();
  void reconcileNativeOrdinaryEditors();

private:
  // The store's epoch, renewed only when the whole store is replaced.
  const std::string& storeEpoch() const;
  // A request of the list's own, in its turn as the page's (PanelController::inTurn);
  // once it ran, the list is refreshed before `answered` hears, as before every
  // answer to the page.
  void requestInTurn(bool epochGuarded, ReplyCallback answered,
                     std::function<void(const ReplyCallback&)> run);

  // Whether the editor of `token` may still save or copy.
  bool editorCurrent(const std::string& token, const std::string& epoch, const std::string& id,
                     bool isNew, const Json& opened) const;

  // The protected copy's notice, its seconds counted down; gone with the copy, or
  // once another notice took its place.
  void updateCopyNotice();

  // Everything a shown list was made from, to tell whether a refresh would show
  // the same again.
  struct RefreshInputs {
    std::uint64_t storeStamp = 0;
    std::uint64_t leaseGeneration = 0;
    std::uint64_t viewRevision = 0;
    bool active = false;
    bool windowAvailable = false;
    bool authenticating = false;
    bool unlocked = false;
    std::string groupID;
    std::string searchQuery;
    std::set<std::string> pending;
    std::set<std::string> masked;
    // The time left on each lease shown, in whole seconds; a lease no longer
    // valid counts as -1.
    std::vector<double> leaseSeconds;
    friend bool operator==(const RefreshInputs&, const RefreshInputs&) = default;
  };
  // The inputs as they are now; the leases' time as it is now for those last shown.
  RefreshInputs refreshInputs();
  std::vector<double> shownLeaseSeconds();

  std::weak_ptr<NativeCardsController> weakSelf() const { return alive_; }

  std::shared_ptr<NativeCardsController> alive_;
  Services services_;
  StoreState& store_;
  PanelController& panel_;
  ReadAccess& reads_;
  ProtectionController& protection_;
  FilesController& files_;
  CardsController& cards_;
  CardWindowsController& cardWindows_;
  Host& host_;
  NativeCardsState state_;
  // The inputs of the last list built, the leases it showed and their revisions.
  std::optional<RefreshInputs> shown_;
  std::vector<std::pair<std::string, std::string>> shownLeases_; // card id, revision
  std::uint64_t builds_ = 0;
};

} // namespace zindle
