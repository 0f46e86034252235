// PanelController owns the panel and the page it shows: it makes the window and the
// web view and is the delegate of both, vets every message of the page before the
// bridge's routes get it, hands the page the store's state (the bootstrap, the state
// events, the replies that carry it) and shows, hides and sizes the panel, also at
// the page's "layout" and "hide". What it needs of the rest of the application (the
// routes' dispatch, the native card list, protected content, the launcher, the
// quit) it asks of its Host.
#pragma once

#include "base/json.h"
#include "bridge/dispatcher.h"
#include "bridge/publication.h"
#include "bridge/reply.h"
#include "platform/clock.h"
#include "platform/panel_window.h"
#include "platform/web_view.h"
#include "storage/store_state.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zindle {

class Bundle;
class MainQueue;
class Workspace;

// The panel's base widths by the page's view: the cards, their expanded and
// collapsed forms, and the settings.
inline constexpr double kInitialLayoutBaseWidth = 462.0;
inline constexpr double kExpandedLayoutBaseWidth = 712.0;
inline constexpr double kCollapsedLayoutBaseWidth = 438.0;
inline constexpr double kSettingsLayoutBaseWidth = 720.0;

class PanelController final : public WebViewDelegate, public PanelWindowDelegate {
public:
  class Host {
  public:
    virtual ~Host() = default;

    // A vetted message of the page, for the bridge's routes. A `reveal` command's
    // answer must not reach a page whose list the native one has replaced since.
    virtual void handleMessage(const std::string& method, const Json& payload, bool reveal,
                               ScriptReplyHandler replyHandler) = 0;
    virtual bool terminationPending() const = 0;

    virtual bool usesNativeCards() const = 0;
    virtual void refreshNativeCards() = 0;
    virtual void requestNativeCardsLayout() = 0;
    // The panel was just made: the native list and the glass settle into it.
    virtual void installNativeCards() = 0;
    virtual void installGlass(PanelWindow& window) = 0;

    // Hidden or minimized, the panel shows nothing protected.
    virtual void lockProtectedForHiding() = 0;
    virtual void restoreWebAfterRemasking() = 0;

    // The orb beside the panel: its dot, its place and its expanded look.
    virtual void setOrbPending(bool pending) = 0;
    virtual void positionBesideOrb() = 0;
    virtual void setOrbExpanded(bool expanded) = 0;
  };

  struct Services {
    WebViews& webViews;
    PanelWindows& panelWindows;
    const Bundle& bundle;
    Workspace& workspace;
    const Clock& clock;
    MainQueue& mainQueue;
  };

  struct PanelState {
    double layoutBaseWidth = kInitialLayoutBaseWidth;
    std::unique_ptr<WebView> web;        // the panel's web view
    std::unique_ptr<PanelWindow> window; // the panel; made once, never closed
    // The resources folder, links resolved once when the panel is made, and the
    // front end's page in it: what is loaded, allowed and answered all go by these.
    std::filesystem::path resources;
    std::optional<std::filesystem::path> page;
    std::deque<Duration> pageReloads; // uptimes of the recent reloads after a lost page
    bool pageGone = false;            // its process ended and it is not loaded again
    bool pageLost = false;            // its process ended and no page has loaded since
    bool loadFailed = false;
    std::string stateEpoch; // renewed only when the whole store is replaced
  };

  // `routes` says which commands need the current epoch or reveal; `listeners` hear
  // each publication before the page. Both must outlive the controller.
  PanelController(Services services, StoreState& store, const BridgeRoutes& routes,
                  const PublicationListeners& listeners, Host& host);
  ~PanelController() override;
  PanelController(const PanelController&) = delete;
  PanelController& operator=(const PanelController&) = delete;

  const PanelState& state() const { return state_; }
  // Tests only: production code changes the panel through the methods below.
  PanelState& stateForTesting() { return state_; }
  PanelWindow* window() const { return state_.window.get(); }
  WebView* web() const { return state_.web.get(); }
  bool loadFailed() const { return state_.loadFailed; }
  // The launch stopped before the panel could show the store.
  void setLoadFailed() { state_.loadFailed = true; }
  // The page's process ended and no page has loaded since (or never will).
  bool pageAbsent() const { return state_.pageGone || state_.pageLost; }
  const std::string& stateEpoch() const { return state_.stateEpoch; }
  // The whole store was replaced: a new epoch, and the page hears it.
  void storeReplaced();

  // bridge/panel.cpp: the panel, its page and its size. The web engine may be
  // prepared for the page first, so that its process starts while other work runs.
  void prepareWebEngine();
  void makeWindow();
  void showInfo();
  void hideInfo();
  void resizeContent(double width);
  void updateDragRegion();
  // "layout" ({"settings", "expanded", "collapsed"}): the page's view chooses the
  // base width; the settings have no drag strip. "hide": the panel goes as its ×
  // button takes it. Both answer true.
  void layoutCommand(const Json& payload, const ReplyCallback& reply);
  void hideCommand(const Json& payload, const ReplyCallback& reply);
  void windowDidResize() override;
  void windowDidMiniaturize() override;
  void windowDidDeminiaturize() override;
  bool windowShouldClose() override;

  // bridge/publication.cpp: the listeners hear first, in their order, then the page.
  void publishState(bool replacingStore);
  // A change of the store from work that holds it (storage/store_writes.h): `change`
  // hands the completion it is given to the store's mutation as its last step. Once
  // the store has adopted the change, the state is published and `reply` answered
  // with it; a failure is answered with its text.
  using StoreChange = std::function<void(StoreDone done)>;
  void mutation(const ReplyCallback& reply, const StoreChange& change);
  // Answers with the sanitized state (an empty object without a store), as its one
  // published text where the reply takes text.
  void replyWithState(const ReplyCallback& reply) const;
  void installBootstrap(WebView& web);
  void jsEvent(std::string_view name, const Json& detail,
               std::function<void()> completion = nullptr);
  // Dispatches an event without data ("quovin-resume"); nothing comes back.
  void plainEvent(std::string_view name);

  // bridge/message_bridge.cpp: vets a message from the page and hands it to the
  // routes, or refuses it.
  void userContentController(const ScriptMessage& message,
                             ScriptReplyHandler replyHandler) override;
  // Runs `run` with `reply` in its turn behind the store's writes, so it sees the
  // store the earlier requests left. Refused once the quit is decided, and, when
  // `epochGuarded`, when the whole store was replaced since it was asked for. The
  // page's requests and the native card list's go through here alike.
  void inTurn(bool epochGuarded, ReplyCallback reply,
              std::function<void(const ReplyCallback&)> run);

  // bridge/web_delegates.cpp
  void makeWebView();
  NavigationPolicy decidePolicyForNavigation(const NavigationAction& action) override;
  void createWebView(const NavigationAction& action) override;
  // Loads the page again, bootstrap first, a few times a minute at most.
  void webProcessTerminated() override;
  // A page that finished loading holds nothing revealed: the shield may go.
  void webViewDidFinishLoad() override;

private:
  // bridge/panel.cpp: the resources folder and the page in it, found once.
  void locatePage();

  std::shared_ptr<PanelController> alive_; // weak references lock to nothing once it is gone
  Services services_;
  StoreState& store_;
  const BridgeRoutes& routes_;
  const PublicationListeners& listeners_;
  Host& host_;
  PanelState state_;
};

} // namespace zindle
