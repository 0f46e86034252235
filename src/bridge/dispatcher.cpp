#include "app/app_delegate.h"

#include "bridge/inline_commands.h"

#include <string_view>
#include <vector>

namespace zindle {
namespace {

constexpr const char* kQuittingRefusal = "앱을 종료하는 중이에요.";
constexpr const char* kUnsupportedCommand = "지원하지 않는 요청";
constexpr const char* kCardNotFound = "카드를 찾지 못했어요.";

// A case answers through `reply` exactly once, itself or by handing it on.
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

// A case that hands the whole request to a handler of the controller.
template <void (AppDelegate::*Handler)(const Json&, const ReplyCallback&)>
void handledBy(AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
  (app.*Handler)(payload, reply);
}

struct CommandRoute {
  std::string_view command;
  CommandHandler handler;
};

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

// The cases in the order they are tested; the first whose name matches runs. The
// order: nativeCardsLayout, nativeCardsAction, clipboardHistory, appInfo,
// exchangeRates, savePreferences, cardGroups, saveCard, setCardPinned, reorderCards,
// deleteCards, protectedCard, revealProtectedCard, revealAllProtectedCards,
// lockCard, copyCard, previewFile and exportFile (one handler), revealSourceFile,
// lockProtected, copy, clipboard, chooseFile, importFile, interfaceSoundSettings,
// interfaceSound, glass, layout, hide, timer, alert, nativeCardsFocus. Each command
// joins this table at its place when its handler exists.
const std::vector<CommandRoute>& commandRoutes() {
  static const std::vector<CommandRoute> routes = {
      {"nativeCardsLayout", handledBy<&AppDelegate::receiveNativeCardsLayout>},
      {"nativeCardsAction", handledBy<&AppDelegate::nativeCardsHeaderAction>},
      {"clipboardHistory", handledBy<&AppDelegate::clipboardHistoryCommand>},
      {"appInfo", appInfoCommand},
      {"exchangeRates", exchangeRatesCommand},
      {"savePreferences", savePreferencesCommand},
      {"cardGroups", handledBy<&AppDelegate::cardGroups>},
      {"saveCard", handledBy<&AppDelegate::saveCard>},
      {"setCardPinned", handledBy<&AppDelegate::setCardPinned>},
      {"reorderCards", handledBy<&AppDelegate::reorderCards>},
      {"deleteCards", handledBy<&AppDelegate::deleteCards>},
      {"protectedCard", handledBy<&AppDelegate::protectedCardCommand>},
      {"revealProtectedCard", revealProtectedCard},
      {"revealAllProtectedCards", revealAllProtectedCards},
      {"lockCard", handledBy<&AppDelegate::lockCard>},
      {"copyCard",
       [](AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
         app.copyCard(
             payload, [] { return true; }, reply);
       }},
      {"previewFile", fileCommand<false>},
      {"exportFile", fileCommand<true>},
      {"revealSourceFile",
       [](AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
         app.revealSourceFile(
             payload, {}, [] { return true; }, reply);
       }},
      {"lockProtected", handledBy<&AppDelegate::lockProtectedCommand>},
      {"copy", copyCommand},
      {"clipboard", clipboardCommand},
      {"chooseFile",
       [](AppDelegate& app, const Json&, const ReplyCallback& reply) { app.chooseFile(reply); }},
      {"importFile", importFileCommand},
      {"interfaceSoundSettings", handledBy<&AppDelegate::interfaceSoundSettings>},
      {"interfaceSound", handledBy<&AppDelegate::interfaceSound>},
      {"glass", handledBy<&AppDelegate::glass>},
      {"layout", layout},
      {"hide", hide},
      {"timer", timerCommand},
      {"alert", alert},
      {"nativeCardsFocus", focusNativeCards},
  };
  return routes;
}

} // namespace

void AppDelegate::handleCommand(const std::string& command, const Json& payload,
                                ReplyCallback reply) {
  if (!reply)
    return;
  if (shell_.terminationPending)
    return reply(std::nullopt, std::string(kQuittingRefusal));

  // Every answer refreshes the native card list first, so the list never shows a
  // state older than what the caller is told.
  const ReplyCallback wrapped = reply.precededBy([weak = weakSelf()] {
    if (const auto self = weak.lock())
      self->refreshNativeCards();
  });

  for (const CommandRoute& route : commandRoutes()) {
    if (route.command == command)
      return route.handler(*this, payload, wrapped);
  }
  wrapped(std::nullopt, std::string(kUnsupportedCommand));
}

} // namespace zindle
