#include "bridge/panel_controller.h"

#include "base/failure.h"
#include "base/uuid.h"
#include "bridge/page_scripts.h"
#include "bridge/publication.h"
#include "platform/main_queue.h"

namespace zindle {

void PanelController::publishState(bool replacingStore) {
  if (!store_.cards)
    return;
  // Whatever follows the store hears first, in its order; the page hears last: the
  // bootstrap, the state event and the cleanup notice.
  const CardStore& cards = *store_.cards;
  listeners_.notify(cards, replacingStore);

  WebView* web = state_.web.get();
  if (!web)
    return;
  installBootstrap(*web);
  // One text of the state serves the bootstrap and the event. A state too deep to
  // be wrapped in the event is not sent, as toJsonText would refuse it.
  if (const CardStore::SanitizedText* state = cards.sanitizedStateText()) {
    if (!replacingStore && state->depth + 1 <= kMaxJsonDepth) {
      web->evaluateScript(eventScriptFromText("quovin-state", state->text), nullptr);
    } else if (replacingStore && state->depth + 2 <= kMaxJsonDepth) {
      std::string detail = "{\"epoch\":";
      appendJsonText(detail, Json(state_.stateEpoch));
      detail += ",\"state\":";
      detail += state->text;
      detail += '}';
      web->evaluateScript(eventScriptFromText("quovin-import", detail), nullptr);
    }
  }
  if (const auto& warning = store_.cards->cleanupWarning())
    jsEvent("quovin-notice", *warning);
}

void PanelController::storeReplaced() {
  state_.stateEpoch = makeUuid();
  publishState(true);
}

void PanelController::mutation(const ReplyCallback& reply, const StoreChange& change) {
  StoreDone done = [weak = std::weak_ptr<PanelController>(alive_),
                    reply](std::exception_ptr error) {
    if (error)
      return reply(std::nullopt, errorText(error));
    if (const auto self = weak.lock()) {
      self->publishState(false);
      self->replyWithState(reply);
    }
  };
  try {
    change(std::move(done));
  } catch (...) {
    // Thrown before the change reached the store, which then never tells `done`.
    reply(std::nullopt, errorText(std::current_exception()));
  }
}

void PanelController::replyWithState(const ReplyCallback& reply) const {
  if (!store_.cards)
    return reply(Json::object(), std::nullopt);
  // The text the state event carried is the reply's too, where the page can take it.
  const CardStore::SanitizedText* state = store_.cards->sanitizedStateText();
  if (reply.takesJsonText() && state && state->depth <= kMaxJsonDepth)
    return reply.answerJsonText(state->text);
  reply(store_.cards->sanitizedState(), std::nullopt);
}

void PanelController::installBootstrap(WebView& web) {
  if (!store_.cards)
    return;
  const CardStore::SanitizedText* state = store_.cards->sanitizedStateText();
  web.replaceUserScript(bootstrapScriptFromText(
      state && state->depth <= kMaxJsonDepth ? std::string_view(state->text) : "{}",
      state_.stateEpoch));
  // The text serves the state event and the reply that follow in this turn too;
  // kept on, it would double what a full store holds until the next change.
  services_.mainQueue.async([weak = std::weak_ptr<PanelController>(alive_)] {
    if (const auto self = weak.lock(); self && self->store_.cards)
      self->store_.cards->releaseSanitizedText();
  });
}

void PanelController::jsEvent(std::string_view name, const Json& detail,
                              std::function<void()> completion) {
  // The native list shows protected reads itself; the page must not hear of them.
  if (name == "quovin-read-updated" && host_.usesNativeCards()) {
    host_.refreshNativeCards();
    if (completion)
      completion();
    return;
  }
  if (!state_.web)
    return;
  if (name == "quovin-read-updated") {
    // A read's detail holds revealed content: its text is built in storage that is
    // wiped as it grows, and the script goes wiped once the web view has it.
    SecretString detailText;
    try {
      detailText = toSecretJsonText(detail);
    } catch (const std::exception&) {
      return;
    }
    std::string script =
        eventScriptFromText(name, std::string_view(detailText.data(), detailText.size()));
    state_.web->evaluateScript(script, std::move(completion));
    wipeString(script);
    return;
  }
  const auto script = eventScript(name, detail);
  if (!script)
    return;
  state_.web->evaluateScript(*script, std::move(completion));
}

void PanelController::plainEvent(std::string_view name) {
  if (state_.web)
    state_.web->evaluateScript(plainEventScript(name), nullptr);
}

} // namespace zindle
