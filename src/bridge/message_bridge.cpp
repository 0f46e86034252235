/*
 * Vets a page message in stages before the host sees it: sender, shape, then the rules its route's
 * flags impose. The first failed test answers with a refusal and ends the call. Work that must
 * wait for its turn goes through the store's write queue, where conditions are tested again when
 * it runs, since they may have changed meanwhile.
 */
#include "bridge/message_bridge.h"

#include "bridge/page_location.h"
#include "bridge/panel_controller.h"

namespace zindle {
namespace {

void refuse(const ScriptReplyHandler& replyHandler, const char* text) {
  replyHandler(std::nullopt, std::string(text));
}

} // namespace

void PanelController::userContentController(const ScriptMessage& message,
                                            ScriptReplyHandler replyHandler) {
  if (!replyHandler)
    return;
  const auto& expectedPage = state_.page;
  // The message must come from the main frame of this controller's own web view; the next test
  // also ties that frame to the expected page.
  if (!state_.web || message.webView != state_.web.get() || !message.mainFrame)
    return refuse(replyHandler, kBridgeRefusal);
  if (!expectedPage || !message.frameUrl || !isExpectedPage(*message.frameUrl, *expectedPage))
    return refuse(replyHandler, kBridgeRefusal);
  const Json& body = message.body;
  // Nothing deeper than the store can save and load again gets past here.
  if (!body.is_object() || jsonNestedDeeperThan(body))
    return refuse(replyHandler, kBridgeRefusal);
  const auto method = stringMember(body, "method");
  if (!method)
    return refuse(replyHandler, kBridgeRefusal);
  const Json* payloadEntry = objectMember(body, "payload");
  // A request without a payload is handed on with an empty object.
  const Json payload = payloadEntry ? *payloadEntry : Json::object();

  if (routes_.has(*method, BridgeRoutes::epochGuarded) &&
      stringMember(body, "epoch") != state_.stateEpoch)
    return refuse(replyHandler, kStaleEpochRefusal);

  // The flag is passed on to the host as well, so it knows that this command reveals content.
  const bool reveal = routes_.has(*method, BridgeRoutes::reveal);
  if (reveal && host_.usesNativeCards())
    return refuse(replyHandler, kRevealInNativeListRefusal);

  host_.handleMessage(*method, payload, reveal, std::move(replyHandler));
}

void PanelController::inTurn(bool epochGuarded, ReplyCallback reply,
                             std::function<void(const ReplyCallback&)> run) {
  if (!reply || !run)
    return;
  // The epoch is captured at queueing time and compared at run time: work queued under one epoch
  // is refused if another has replaced it by its turn. The controller is held weakly, so queued
  // work doesn't keep it alive, and once it is gone the work is dropped without a reply.
  store_.writes->queue([weak = std::weak_ptr<PanelController>(alive_), epochGuarded,
                        epoch = state_.stateEpoch, reply = std::move(reply), run = std::move(run)] {
    const auto self = weak.lock();
    if (!self)
      return;
    if (self->host_.terminationPending())
      return reply(std::nullopt, std::string(kQuittingRefusal));
    if (epochGuarded && epoch != self->state_.stateEpoch)
      return reply(std::nullopt, std::string(kStaleEpochRefusal));
    // From here the reply belongs to the work, which has to answer through it.
    run(reply);
  });
}

} // namespace zindle
