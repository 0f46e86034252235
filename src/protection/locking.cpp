/*
 * Ends access to protected cards at two scopes. A full lock revokes the read leases and the gate,
 * ends editor permissions, closes what is on show, withdraws the clipboard copy and only then
 * answers the pending authentication with a message for the reason. Locking one card touches just
 * its own read requests, editors and leases. Editors are also closed when their card has moved on
 * since they opened.
 */
#include "protection/authentication_request.h"

#include "base/failure.h"
#include "protection/read_access.h"

namespace zindle {

const char* ProtectionController::lockMessage(ProtectedLockReason reason) {
  switch (reason) {
  case ProtectedLockReason::manual:
    return "‘모두 잠그기’가 실행되어 인증을 취소했어요.";
  case ProtectedLockReason::hidden:
    return "앱 창을 닫거나 숨겨 인증을 취소했어요. 앱을 열고 다시 시도해주세요.";
  case ProtectedLockReason::system:
    return "이 컴퓨터 화면 잠금 또는 잠자기로 인증을 취소했어요.";
  case ProtectedLockReason::inactive:
    return "앱이 비활성화되어 인증을 취소했어요.";
  case ProtectedLockReason::expired:
    return "인증 대기 시간 2분이 지나 취소했어요. 앱으로 돌아와 다시 시도해주세요.";
  }
  // Reached only by a value outside the enumeration; without a `default`, compilers can warn when
  // a new reason has no message.
  return "";
}

void ProtectionController::lockProtected(ProtectedLockReason reason) {
  // First the native list forgets its masks and revealed values and wipes its
  // view, and its ordinary editors close.
  host_.clearNativeCardsContent();
  host_.closeNativeOrdinaryEditors();

  reads_.revokeReadSessions(reads_.readSessions().invalidateAll());
  protection_.accessGate->revoke();

  // Taking the request out of the state first means that a late evaluation or key read no longer
  // finds it pending, while this local keeps it alive until its completion runs below.
  const std::shared_ptr<AuthenticationRequest> request = std::move(protection_.authentication);
  if (auto expiry = std::move(protection_.authenticationExpiry))
    expiry->invalidate();
  if (request)
    request->context->invalidate();

  for (const auto& [token, editor] : protection_.protectedEditors)
    if (editor.permission)
      editor.permission->invalidate();
  host_.closeProtectedWindows();
  if (const std::vector<std::string> cleared = host_.clearPendingFiles(); !cleared.empty())
    host_.jsEvent("quovin-files-cleared", Json(cleared));

  // Ending the sheet with cancel gives its handler a refusal, so a migration offer open at the
  // time starts no authentication.
  if (PanelWindow* window = host_.panelWindow())
    if (const auto sheet = platform_.sheets.attachedSheet(*window))
      sheet->end(sheet_response::cancel);
  reads_.clearProtectedClipboard();
  platform_.pasteboard.releasePrimarySelection();
  host_.plainEvent("quovin-lock");

  // Last, so that whatever the completion starts finds everything locked.
  if (!request)
    return;
  // `cancel` yields `finish` only if the flow had not ended already, so the completion is not
  // called a second time; `result` is set in that case alone.
  auto step = request->flow.cancel(userFailure(lockMessage(reason)));
  if (step.kind == ForegroundAuthentication<SecretBytes>::Step::Kind::finish)
    request->completion(std::move(*step.result));
}

void ProtectionController::closeProtectedEditors(const std::set<std::string>& cardIDs) {
  std::set<std::string> tokens;
  for (const auto& [token, editor] : protection_.protectedEditors) {
    if (!cardIDs.contains(editor.cardID))
      continue;
    // Tokens are gathered before any window closes, because closing removes entries from the map
    // this loop walks.
    tokens.insert(token);
    if (editor.permission)
      editor.permission->invalidate();
  }
  // The windows' close handling takes their entries out of protectedEditors.
  if (!tokens.empty())
    host_.closeCardWindows(tokens);
}

void ProtectionController::closeChangedProtectedEditors() {
  std::set<std::string> tokens;
  for (const auto& [token, editor] : protection_.protectedEditors) {
    const std::optional<std::string> revision =
        store_.cards ? store_.cards->protectedCards().protectedRevision(editor.cardID)
                     : std::nullopt;
    // Both must match: `lockCard` advances the generation without a new revision, and that alone
    // makes an editor stale.
    if (revision == editor.revision &&
        reads_.readRequestGeneration(editor.cardID) == editor.requestGeneration)
      continue;
    tokens.insert(token);
    if (editor.permission)
      editor.permission->invalidate();
  }
  if (!tokens.empty())
    host_.closeCardWindows(tokens);
}

void ProtectionController::lockProtectedCommand(const Json&, const ReplyCallback& reply) {
  lockProtected(ProtectedLockReason::manual);
  reply(Json(true), std::nullopt);
}

void ProtectionController::lockCard(const Json& payload, const ReplyCallback& reply) {
  const std::optional<std::string> id = stringMember(payload, "id");
  const std::optional<Json> card = id && store_.cards ? store_.cards->card(*id) : std::nullopt;
  const Json* flag = card ? member(*card, "protected") : nullptr;
  if (!flag || !flag->is_boolean() || !flag->get<bool>())
    return reply(std::nullopt, std::string(kProtectedCardNotFound));
  // A read request for the card still waiting for its authentication is dropped
  // when it returns, and its editors count as out of date.
  reads_.advanceReadRequestGeneration(*id);
  // An editor's session has its own copy of the key, so revoking the read leases below would not
  // stop it.
  closeProtectedEditors({*id});
  reads_.revokeReadSessions(reads_.readSessions().invalidate(*id));
  reply(Json(true), std::nullopt);
}

} // namespace zindle
