/*
 * Maps the command names the page may send to controller methods and runs arriving commands
 * through that map. addBridgeRoutes registers the table's rows with BridgeRoutes; later
 * handleCommand waits for its turn at the panel and dispatches by name to the registered handler.
 * The templates turn a controller method into a plain function that finds its controller through
 * owner and calls the method on it. Routes therefore have to be registered before the first
 * command arrives.
 */
#include "app/routes.h"

#include "app/app_delegate.h"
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

using CommandHandler = void (*)(AppDelegate& app, const Json& payload, const ReplyCallback& reply);

// The controller that answers a route handed over whole.
PanelController& owner(AppDelegate& app, PanelController*) {
  return app.panel();
}
// The unnamed pointer is only a tag: callers pass a null pointer of the wanted type, overload
// resolution picks the function by that type, and the value is never read. A controller type
// without an overload here does not compile when a route names it.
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
// A pointer to a const member function has a different type from a non-const one and does not fit
// the template above. With both templates present, a table row reads the same for either kind of
// handler, and the compiler takes the one whose parameter fits.
template <typename Controller, void (Controller::*Handler)(const Json&, const ReplyCallback&) const>
void handledBy(AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
  (owner(app, static_cast<Controller*>(nullptr)).*Handler)(payload, reply);
}

// A route whose handler takes no payload.
template <typename Controller, void (Controller::*Handler)(const ReplyCallback&)>
void withoutPayload(AppDelegate& app, const Json&, const ReplyCallback& reply) {
  (owner(app, static_cast<Controller*>(nullptr)).*Handler)(reply);
}

// One row of the table. It owns nothing: the name views a string literal, which lasts as long as
// the program.
struct RouteEntry {
  std::string_view command;
  // Flags from BridgeRoutes; the rows below use none, epochGuarded or reveal, one at a time.
  unsigned flags;
  // A plain function pointer suffices because the templates take the controller method as a
  // template argument, so there is nothing to capture.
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
    {"savePreferences", BridgeRoutes::epochGuarded,
     handledBy<NativeCardsController, &NativeCardsController::savePreferencesCommand>},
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
    {"nativeCardsFocus", kNone,
     handledBy<NativeCardsController, &NativeCardsController::focusCommand>},
};

} // namespace

void addBridgeRoutes(AppDelegate& app, BridgeRoutes& routes) {
  for (const RouteEntry& entry : kRoutes) {
    // The handler is copied into the closure, while `app` is held by reference and so must outlive
    // `routes`. Rows are added in table order, which keeps the order in which they are tested.
    routes.add(std::string(entry.command), entry.flags,
               [&app, handler = entry.handler](const Json& payload, const ReplyCallback& reply) {
                 handler(app, payload, reply);
               });
  }
}

// Queues the command with the panel instead of running it directly. The epoch guard is looked up
// before the wait: "saveCard" is registered with that flag, "hide" is not. The payload sits behind
// a shared pointer, so copies of the closure share one wiped copy instead of multiplying the text.
void AppDelegate::handleCommand(const std::string& command, const Json& payload,
                                ReplyCallback reply) {
  // The payload may carry revealed text (a protected memo's selection): its copy
  // waits its turn wiped.
  panel_->inTurn(routes_.has(command, BridgeRoutes::epochGuarded), std::move(reply),
                 [weak = weakSelf(), command,
                  payload = std::make_shared<WipedJson>(payload)](const ReplyCallback& reply) {
                   // The command may have waited, so the controller is looked up again; the local
                   // pointer then keeps it alive throughout the dispatch.
                   const auto self = weak.lock();
                   if (!self)
                     return;
                   // Every answer refreshes the native card list first, so the list
                   // never shows a state older than what the caller is told.
                   self->bridgeRoutes().dispatch(command, **payload, reply.precededBy([weak] {
                     // A handler may answer after dispatch has returned, when the `self` above no
                     // longer holds the controller. The answer therefore takes its own lock, and
                     // skips the refresh if the controller is gone.
                     if (const auto self = weak.lock())
                       self->nativeCardsController().refreshNativeCards();
                   }));
                 });
}

} // namespace zindle
