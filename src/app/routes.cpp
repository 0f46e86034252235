#include "app/routes.h"

#include "app/app_delegate.h"
#include "app/inline_commands.h"

#include <string_view>

namespace zindle {
namespace {

constexpr const char* kQuittingRefusal = "앱을 종료하는 중이에요.";
constexpr const char* kUnsupportedCommand = "지원하지 않는 요청";
constexpr const char* kCardNotFound = "카드를 찾지 못했어요.";

using CommandHandler = void (*)(AppDelegate& app, const Json& payload, const ReplyCallback& reply);

// "revealProtectedCard" needs a string id.
void revealProtectedCard(AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
  const std::optional<std::string> id = stringMember(payload, "id");
  if (!id)
    return reply(std::nullopt, std::string(kCardNotFound));
  app.revealProtectedCard(*id, reply);
}

void revealAllProtectedCards(AppDelegate& app, const Json&, const ReplyCallback& reply) {
  app.revealAllProtectedCards(reply);
}

// "previewFile" and "exportFile": the page's and the native list's requests come
// from the panel, which always stands.
template <bool Export>
void fileCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
  app.fileAction(
      payload, Export, {}, [] { return true; }, reply);
}

// A route that hands the whole request to a handler of the application.
template <void (AppDelegate::*Handler)(const Json&, const ReplyCallback&)>
void handledBy(AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
  (app.*Handler)(payload, reply);
}

// The page's view chooses the panel's base width; the settings view has no drag strip.
void layout(AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
  const bool settings = boolMember(payload, "settings");
  const double width = settings                           ? 720
                       : boolMember(payload, "expanded")  ? 712
                       : boolMember(payload, "collapsed") ? 438
                                                          : 462;
  app.resizeContent(width);
  if (PanelWindow* window = app.shell().window.get())
    window->setDragStripHidden(settings);
  app.updateDragRegion();
  reply(Json(true), std::nullopt);
}

void hide(AppDelegate& app, const Json&, const ReplyCallback& reply) {
  app.hideInfo();
  reply(Json(true), std::nullopt);
}

// A reminder or alert came due while the panel may be hidden: the launcher shows it.
void alert(AppDelegate& app, const Json&, const ReplyCallback& reply) {
  if (Orb* orb = app.launcher().state().orb.get())
    orb->setPending(true);
  reply(Json(true), std::nullopt);
}

// The page's Tab order reached the native list's place: the list takes the focus at
// its first control ("forward") or its last ("backward"). false leaves the focus
// with the page, which then moves on past the list's place itself.
void focusNativeCards(AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
  const std::optional<std::string> direction = stringMember(payload, "direction");
  if (direction != "forward" && direction != "backward")
    return reply(std::nullopt, std::string(kUnsupportedCommand));
  const AppDelegate::NativeCardsState& list = app.nativeCards();
  const bool taken =
      list.visible && list.surface && list.surface->takeFocus(*direction == "forward");
  reply(Json(taken), std::nullopt);
}

struct RouteEntry {
  std::string_view command;
  unsigned flags;
  CommandHandler handler;
};

constexpr unsigned kNone = BridgeRoutes::none;

// The routes in the order they are tested. The page keeps its own list of the
// epoch-guarded commands (resources/web/bridge.js); a page test holds it against
// this table.
const RouteEntry kRoutes[] = {
    {"nativeCardsLayout", kNone, handledBy<&AppDelegate::receiveNativeCardsLayout>},
    {"nativeCardsAction", BridgeRoutes::epochGuarded,
     handledBy<&AppDelegate::nativeCardsHeaderAction>},
    {"clipboardHistory", BridgeRoutes::epochGuarded,
     handledBy<&AppDelegate::clipboardHistoryCommand>},
    {"appInfo", kNone, appInfoCommand},
    {"exchangeRates", kNone, exchangeRatesCommand},
    {"savePreferences", BridgeRoutes::epochGuarded, savePreferencesCommand},
    {"cardGroups", BridgeRoutes::epochGuarded, handledBy<&AppDelegate::cardGroups>},
    {"saveCard", BridgeRoutes::epochGuarded, handledBy<&AppDelegate::saveCard>},
    {"setCardPinned", BridgeRoutes::epochGuarded, handledBy<&AppDelegate::setCardPinned>},
    {"reorderCards", BridgeRoutes::epochGuarded, handledBy<&AppDelegate::reorderCards>},
    {"deleteCards", BridgeRoutes::epochGuarded, handledBy<&AppDelegate::deleteCards>},
    {"protectedCard", kNone, handledBy<&AppDelegate::protectedCardCommand>},
    {"revealProtectedCard", BridgeRoutes::reveal, revealProtectedCard},
    {"revealAllProtectedCards", BridgeRoutes::reveal, revealAllProtectedCards},
    {"lockCard", kNone, handledBy<&AppDelegate::lockCard>},
    {"copyCard", kNone,
     [](AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
       app.copyCard(
           payload, [] { return true; }, reply);
     }},
    {"previewFile", kNone, fileCommand<false>},
    {"exportFile", kNone, fileCommand<true>},
    {"revealSourceFile", kNone,
     [](AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
       app.revealSourceFile(
           payload, {}, [] { return true; }, reply);
     }},
    {"lockProtected", kNone, handledBy<&AppDelegate::lockProtectedCommand>},
    {"copy", kNone, copyCommand},
    {"clipboard", kNone, clipboardCommand},
    {"chooseFile", kNone,
     [](AppDelegate& app, const Json&, const ReplyCallback& reply) { app.chooseFile(reply); }},
    {"importFile", kNone, importFileCommand},
    {"interfaceSoundSettings", kNone, handledBy<&AppDelegate::interfaceSoundSettings>},
    {"interfaceSound", kNone, handledBy<&AppDelegate::interfaceSound>},
    {"glass", kNone, handledBy<&AppDelegate::glass>},
    {"layout", kNone, layout},
    {"hide", kNone, hide},
    {"timer", BridgeRoutes::epochGuarded, timerCommand},
    {"alert", kNone, alert},
    {"nativeCardsFocus", kNone, focusNativeCards},
};

} // namespace

void addBridgeRoutes(AppDelegate& app, BridgeRoutes& routes) {
  for (const RouteEntry& entry : kRoutes) {
    routes.add(std::string(entry.command), entry.flags,
               [&app, handler = entry.handler](const Json& payload, const ReplyCallback& reply) {
                 handler(app, payload, reply);
               });
  }
}

namespace {

void dispatchCommand(AppDelegate& app, const std::string& command, const Json& payload,
                     const ReplyCallback& reply) {
  if (app.shell().terminationPending)
    return reply(std::nullopt, std::string(kQuittingRefusal));
  // Every answer refreshes the native card list first, so the list never shows a
  // state older than what the caller is told.
  const ReplyCallback wrapped = reply.precededBy([weak = app.weakSelf()] {
    if (const auto self = weak.lock())
      self->refreshNativeCards();
  });
  // A request's saves wait for the disk in a turning loop: the page and the
  // controllers it reaches outlive whatever runs meanwhile.
  const StoreWrites::Background background(app.storeWrites());
  app.bridgeRoutes().dispatch(command, payload, wrapped);
}

} // namespace

void AppDelegate::handleCommand(const std::string& command, const Json& payload,
                                ReplyCallback reply) {
  if (!reply)
    return;
  // While a save waits for its write, later requests wait behind it, in order: each
  // must see the store the earlier ones left.
  if (store_.writes && store_.writes->busy())
    return store_.writes->whenIdle([weak = weakSelf(), command, payload, reply] {
      if (const auto self = weak.lock())
        dispatchCommand(*self, command, payload, reply);
    });
  dispatchCommand(*this, command, payload, std::move(reply));
}

} // namespace zindle
