#include "app/routes.h"

#include "app/app_delegate.h"
#include "app/inline_commands.h"
#include "bridge/message_bridge.h"
#include "bridge/panel_controller.h"
#include "cardlist/native_cards_controller.h"
#include "cards/cards_controller.h"
#include "companions/companions_controller.h"
#include "files/files_controller.h"
#include "launcher/launcher_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "windows/card_windows_controller.h"

#include <string_view>

namespace zindle {
namespace {

constexpr const char* kQuittingRefusal = "앱을 종료하는 중이에요.";

using CommandHandler = void (*)(AppDelegate& app, const Json& payload, const ReplyCallback& reply);

// The controller that answers a route handed over whole.
PanelController& owner(AppDelegate& app, PanelController*) {
  return app.panel();
}
FilesController& owner(AppDelegate& app, FilesController*) {
  return app.files();
}
CardsController& owner(AppDelegate& app, CardsController*) {
  return app.cards();
}
ProtectionController& owner(AppDelegate& app, ProtectionController*) {
  return app.protection();
}
ReadAccess& owner(AppDelegate& app, ReadAccess*) {
  return app.readAccess();
}
CardWindowsController& owner(AppDelegate& app, CardWindowsController*) {
  return app.cardWindows();
}
NativeCardsController& owner(AppDelegate& app, NativeCardsController*) {
  return app.nativeCardsController();
}
CompanionsController& owner(AppDelegate& app, CompanionsController*) {
  return app.companionsController();
}
LauncherController& owner(AppDelegate& app, LauncherController*) {
  return app.launcher();
}

// A route that hands the whole request to a controller's handler.
template <typename Controller, void (Controller::*Handler)(const Json&, const ReplyCallback&)>
void handledBy(AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
  (owner(app, static_cast<Controller*>(nullptr)).*Handler)(payload, reply);
}
template <typename Controller, void (Controller::*Handler)(const Json&, const ReplyCallback&) const>
void handledBy(AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
  (owner(app, static_cast<Controller*>(nullptr)).*Handler)(payload, reply);
}

// A route whose handler takes no payload.
template <typename Controller, void (Controller::*Handler)(const ReplyCallback&)>
void withoutPayload(AppDelegate& app, const Json&, const ReplyCallback& reply) {
  (owner(app, static_cast<Controller*>(nullptr)).*Handler)(reply);
}

// The page's Tab order reached the native list's place: the list takes the focus at
// its first control ("forward") or its last ("backward"). false leaves the focus
// with the page, which then moves on past the list's place itself.
void focusNativeCards(AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
  const std::optional<std::string> direction = stringMember(payload, "direction");
  if (direction != "forward" && direction != "backward")
    return reply(std::nullopt, std::string(kUnsupportedCommand));
  const NativeCardsController::NativeCardsState& list = app.nativeCardsController().state();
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
    {"nativeCardsLayout", kNone,
     handledBy<NativeCardsController, &NativeCardsController::receiveNativeCardsLayout>},
    {"nativeCardsAction", BridgeRoutes::epochGuarded,
     handledBy<NativeCardsController, &NativeCardsController::nativeCardsHeaderAction>},
    {"clipboardHistory", BridgeRoutes::epochGuarded,
     handledBy<CompanionsController, &CompanionsController::clipboardHistoryCommand>},
    {"appInfo", kNone, handledBy<ProtectionController, &ProtectionController::appInfoCommand>},
    {"exchangeRates", kNone,
     handledBy<CompanionsController, &CompanionsController::exchangeRatesCommand>},
    {"savePreferences", BridgeRoutes::epochGuarded, savePreferencesCommand},
    {"cardGroups", BridgeRoutes::epochGuarded,
     handledBy<CardsController, &CardsController::cardGroups>},
    {"saveCard", BridgeRoutes::epochGuarded,
     handledBy<CardsController, &CardsController::saveCard>},
    {"setCardPinned", BridgeRoutes::epochGuarded,
     handledBy<CardsController, &CardsController::setCardPinned>},
    {"reorderCards", BridgeRoutes::epochGuarded,
     handledBy<CardsController, &CardsController::reorderCards>},
    {"deleteCards", BridgeRoutes::epochGuarded,
     handledBy<CardsController, &CardsController::deleteCards>},
    {"protectedCard", kNone,
     handledBy<CardWindowsController, &CardWindowsController::protectedCardCommand>},
    {"revealProtectedCard", BridgeRoutes::reveal,
     handledBy<ReadAccess, &ReadAccess::revealProtectedCardCommand>},
    {"revealAllProtectedCards", BridgeRoutes::reveal,
     withoutPayload<ReadAccess, &ReadAccess::revealAllProtectedCards>},
    {"lockCard", kNone, handledBy<ProtectionController, &ProtectionController::lockCardCommand>},
    {"copyCard", kNone, handledBy<CardsController, &CardsController::copyCardCommand>},
    {"previewFile", kNone, handledBy<FilesController, &FilesController::previewFileCommand>},
    {"exportFile", kNone, handledBy<FilesController, &FilesController::exportFileCommand>},
    {"revealSourceFile", kNone,
     handledBy<FilesController, &FilesController::revealSourceFileCommand>},
    {"lockProtected", kNone,
     handledBy<ProtectionController, &ProtectionController::lockProtectedCommand>},
    {"copy", kNone, handledBy<CardsController, &CardsController::copyCommand>},
    {"clipboard", kNone, handledBy<CompanionsController, &CompanionsController::clipboardCommand>},
    {"chooseFile", kNone, withoutPayload<FilesController, &FilesController::chooseFile>},
    {"importFile", kNone, handledBy<FilesController, &FilesController::importFileCommand>},
    {"interfaceSoundSettings", kNone,
     handledBy<LauncherController, &LauncherController::interfaceSoundSettings>},
    {"interfaceSound", kNone, handledBy<LauncherController, &LauncherController::interfaceSound>},
    {"glass", kNone, handledBy<LauncherController, &LauncherController::glass>},
    {"layout", kNone, handledBy<PanelController, &PanelController::layoutCommand>},
    {"hide", kNone, handledBy<PanelController, &PanelController::hideCommand>},
    {"timer", BridgeRoutes::epochGuarded,
     handledBy<CompanionsController, &CompanionsController::timerCommand>},
    {"alert", kNone, handledBy<LauncherController, &LauncherController::alertCommand>},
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

// `epoch`: the store's when the request arrived, which a command that changes the
// store needs still to be current when it runs.
void dispatchCommand(AppDelegate& app, const std::string& command, const Json& payload,
                     const std::string& epoch, const ReplyCallback& reply) {
  if (app.shell().terminationPending)
    return reply(std::nullopt, std::string(kQuittingRefusal));
  if (app.bridgeRoutes().has(command, BridgeRoutes::epochGuarded) &&
      epoch != app.panel().state().stateEpoch)
    return reply(std::nullopt, std::string(kStaleEpochRefusal));
  // Every answer refreshes the native card list first, so the list never shows a
  // state older than what the caller is told.
  const ReplyCallback wrapped = reply.precededBy([weak = app.weakSelf()] {
    if (const auto self = weak.lock())
      self->nativeCardsController().refreshNativeCards();
  });
  app.bridgeRoutes().dispatch(command, payload, wrapped);
}

} // namespace

void AppDelegate::handleCommand(const std::string& command, const Json& payload,
                                ReplyCallback reply) {
  if (!reply)
    return;
  // While a save waits for its write, later requests wait behind it, in order: each
  // must see the store the earlier ones left, and one that changes the store must
  // find the store it was made for (an import waiting ahead of it replaces it). The
  // payload may carry revealed text (a protected memo's selection): its copy goes
  // wiped.
  store_.writes->queue([weak = weakSelf(), command, payload = WipedJson(payload),
                        epoch = panel_->state().stateEpoch, reply] {
    if (const auto self = weak.lock())
      dispatchCommand(*self, command, *payload, epoch, reply);
  });
}

} // namespace zindle
