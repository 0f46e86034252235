#include "protection/authentication_request.h"

#include "storage/vault.h"

namespace zindle {

const char* AppDelegate::lockMessage(ProtectedLockReason reason) {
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
  return "";
}

void AppDelegate::lockProtected(ProtectedLockReason reason) {
  // First the native list forgets its masks and revealed values and wipes its
  // view, and its ordinary editors close.

  revokeReadSessions(readSessions().invalidateAll());
  protection_.accessGate->revoke();

  const std::shared_ptr<AuthenticationRequest> request = std::move(protection_.authentication);
  if (auto expiry = std::move(protection_.authenticationExpiry))
    expiry->invalidate();
  if (request)
    request->context->invalidate();

  // Then the protected editors' edit sessions are invalidated and protected card
  // windows close.
  windows_.cardWindows.closeProtected();
  // Then staged files are dropped ("quovin-files-cleared" with their
  // ids), a sheet on the panel ends as cancelled and the protected clipboard copy is
  // withdrawn.

  clearProtectedClipboard();
  plainEvent("quovin-lock");

  // Last, so that whatever the completion starts finds everything locked.
  if (!request)
    return;
  auto step = request->flow.cancel(Vault::failure(lockMessage(reason)));
  if (step.kind == ForegroundAuthentication<SecretBytes>::Step::Kind::finish)
    request->completion(std::move(*step.result));
}

} // namespace zindle
