// "clipboardHistory": the page changes the history only while the panel is in
// front. Removing or clearing clips first retires an older protected-data backup,
// which keeps an earlier copy of the state document (and so of the clips); that
// needs the protection key. A failed request changes nothing: not the history, not
// the observer, not the pasteboard. What goes on after a wait (the key, the
// clipboard's text) waits its turn behind what changes the store meanwhile.
#include "companions/companions_controller.h"

#include "companions/clipboard_history.h"

namespace zindle {
namespace {

constexpr const char* kReturnToAppText = "앱으로 돌아와 클립보드를 변경해주세요.";
constexpr const char* kCleanupReason = "이전 복구 기록을 정리하고 클립보드 기록을 삭제합니다.";
constexpr const char* kClipNotFoundText = "클립보드 항목을 찾지 못했어요.";
constexpr const char* kEnabledRefusal = "자동 수집 설정 오류";
constexpr const char* kUnsupportedText = "지원하지 않는 클립보드 요청이에요.";

} // namespace

void CompanionsController::clipboardHistoryCommand(const Json& payload,
                                                   const ReplyCallback& reply) {
  if (panel_.loadFailed() || !store_.cards || !services_.application.isActive() ||
      !reads_.readWindowAvailable())
    return reply(std::nullopt, std::string(kReturnToAppText));

  const std::optional<std::string> action = stringMember(payload, "action");
  const bool removing = action == "remove" || action == "clear";
  if (removing && store_.cards->protectedCards().needsProtectedBackupCleanup()) {
    protection_.withProtectedKey(
        kCleanupReason, [weak = weakSelf(), payload, reply](KeyResult result) mutable {
          const auto self = weak.lock();
          if (!self)
            return;
          if (const auto* failure = std::get_if<Failure>(&result))
            return reply(std::nullopt, failure->description());
          self->store_.writes->queue(
              [weak, payload, reply, key = std::move(std::get<SecretBytes>(result))] {
                const auto self = weak.lock();
                if (!self)
                  return;
                CardStore* cards = self->store_.cards.get();
                if (!cards || !cards->protectedCards().needsProtectedBackupCleanup())
                  return self->clipboardHistoryCommand(payload, reply);
                // The key goes with this work; the command starts over on the new state.
                cards->protectedCards().migrateProtected(
                    key, self->published(reply, [payload, reply](CompanionsController& self) {
                      self.clipboardHistoryCommand(payload, reply);
                    }));
              });
        });
    return;
  }

  if (action == "capture" && !stringMember(payload, "text")) {
    capturableClipboardText([weak = weakSelf(), payload, reply](ClipboardTextResult result) {
      const auto self = weak.lock();
      if (!self)
        return;
      if (const auto* failure = std::get_if<Failure>(&result))
        return reply(std::nullopt, failure->description());
      self->store_.writes->queue(
          [weak, payload, reply, text = std::get<std::string>(std::move(result))] {
            const auto self = weak.lock();
            if (!self)
              return;
            // The panel may have gone while the clipboard answered.
            if (self->panel_.loadFailed() || !self->store_.cards ||
                !self->services_.application.isActive() || !self->reads_.readWindowAvailable())
              return reply(std::nullopt, std::string(kReturnToAppText));
            self->changeClipboardHistory(payload, text, reply);
          });
    });
    return;
  }
  changeClipboardHistory(payload, stringMember(payload, "text"), reply);
}

void CompanionsController::changeClipboardHistory(const Json& payload,
                                                  const std::optional<std::string>& clipboardText,
                                                  const ReplyCallback& reply) {
  CardStore& cards = *store_.cards;
  const Json* content = objectMember(stateDocument(), "privateContent");
  ClipboardHistoryState history(content ? *content : Json::object());
  const std::string action = stringMember(payload, "action").value_or("");
  bool changed = false;
  try {
    if (action == "capture") {
      const Json* replace = member(payload, "replaceOldest");
      changed = history.capture(clipboardText.value_or(""),
                                replace && replace->is_boolean() && replace->get<bool>());
    } else if (action == "remove") {
      const auto id = stringMember(payload, "id");
      if (!id)
        throw userFailure(kClipNotFoundText);
      changed = history.remove(*id);
    } else if (action == "clear") {
      changed = history.clear();
    } else if (action == "setEnabled") {
      const Json* enabled = member(payload, "enabled");
      if (!enabled || !enabled->is_boolean())
        throw userFailure(kEnabledRefusal);
      changed = history.setEnabled(enabled->get<bool>());
    } else {
      throw userFailure(kUnsupportedText);
    }
  } catch (const ClipboardHistoryFailure& failure) {
    if (failure.error() == ClipboardHistoryError::full)
      return reply(Json{{"requiresReplacement", true}}, std::nullopt);
    return reply(std::nullopt, failure.description());
  } catch (...) {
    return reply(std::nullopt, errorText(std::current_exception()));
  }
  if (!changed)
    return clipboardHistoryChanged(action, reply);
  cards.savePreferences(history.preferences(),
                        published(reply, [action, reply](CompanionsController& self) {
                          self.clipboardHistoryChanged(action, reply);
                        }));
}

StoreDone CompanionsController::published(const ReplyCallback& reply,
                                          std::function<void(CompanionsController&)> next) {
  return [weak = weakSelf(), reply, next = std::move(next)](std::exception_ptr error) {
    if (error)
      return reply(std::nullopt, errorText(error));
    const auto self = weak.lock();
    if (!self)
      return;
    self->panel_.publishState(false);
    next(*self);
  };
}

void CompanionsController::clipboardHistoryChanged(const std::string& action,
                                                   const ReplyCallback& reply) {
  // What the pasteboard holds now counts as our own: a clip just removed that is
  // still on the clipboard must not come straight back.
  if (action == "remove" || action == "clear")
    state_.clipboardObserver.ignoreOwnChange(services_.pasteboard.changeCount());
  configureClipboardCapture();
  panel_.replyWithState(reply);
}

void CompanionsController::clipboardCommand(const Json&, const ReplyCallback& reply) {
  capturableClipboardText([reply](ClipboardTextResult result) {
    if (const auto* failure = std::get_if<Failure>(&result))
      return reply(std::nullopt, failure->description());
    reply(Json(std::get<std::string>(std::move(result))), std::nullopt);
  });
}

} // namespace zindle
