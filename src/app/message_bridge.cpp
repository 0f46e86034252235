#include "app/message_bridge.h"

#include "app/app_delegate.h"
#include "cardlist/native_cards_controller.h"

namespace zindle {

ReplyCallback makeBridgeReply(std::weak_ptr<AppDelegate> app, bool reveal,
                              ScriptReplyHandler replyHandler) {
  struct Pending {
    std::weak_ptr<AppDelegate> app;
    bool reveal = false;
    ScriptReplyHandler replyHandler;
    bool answered = false;

    // Whether the command's own answer may pass: the first answer only, and only
    // while the controller lives and a reveal still has the page's list to show in.
    bool admits() {
      if (answered)
        return false;
      answered = true;
      const auto self = app.lock();
      if (!self) {
        replyHandler(std::nullopt, std::string(kControllerGoneText));
        return false;
      }
      if (reveal && self->nativeCardsController().usesNativeCards()) {
        replyHandler(std::nullopt, std::string(kThemeChangedText));
        return false;
      }
      return true;
    }
  };
  auto pending =
      std::make_shared<Pending>(Pending{std::move(app), reveal, std::move(replyHandler)});
  ReplyCallback::Answer answer = [pending](std::optional<Json> result,
                                           std::optional<std::string> error) {
    if (pending->admits())
      return pending->replyHandler(std::move(result), std::move(error));
    // An answer that does not pass may be a reveal's: it goes no further than here.
    if (result)
      wipeJson(*result);
  };
  if (!pending->replyHandler.takesJsonText())
    return answer;
  return ReplyCallback(std::move(answer), [pending](const std::string& jsonText) {
    if (pending->admits())
      pending->replyHandler.answerJsonText(jsonText);
  });
}

} // namespace zindle
