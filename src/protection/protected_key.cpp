/*
 * Both functions report failure by throwing a Failure whose text is shown to the user, so a key
 * that is returned is either the stored one or one just added to the keychain. A read checks the
 * environment, then the authentication, then the keychain, whose status decides together with
 * existingProtectedData between returning, refusing and creating.
 */
#include "protection/protected_key.h"

#include "base/crypto.h"
#include "base/failure.h"
#include "platform/authenticator.h"
#include "platform/keychain.h"

namespace zindle {
namespace {

namespace status = keychain_status;

constexpr const char* kSigningText =
    "보호 카드 기능은 세션 버스에서 실행 중이고 잠금 해제된 Secret Service 키링(gnome-keyring, "
    "KWallet 등)과 PAM이 있어야 사용할 수 있어요. 지금은 기존 보호 데이터를 열거나 새로 저장하지 "
    "않아요.";
// Left with an open parenthesis: readFailure appends the keychain status code and closes it.
constexpr const char* kReadText =
    "보호용 키를 읽지 못했어요. PAM 인증을 완료하고, 이 데이터를 만든 Secret Service 키링"
    "(gnome-keyring, KWallet 등)이 세션 버스에서 실행 중이고 잠금 해제되어 있는지 확인해주세요. "
    "기존 보호 데이터는 변경하지 않았어요. (";
constexpr const char* kDamagedText = "보호용 키가 손상되어 접근을 중단했어요.";
constexpr const char* kCreateText =
    "인증으로 보호되는 키를 생성하지 못했어요. Secret Service 키링(gnome-keyring, KWallet 등)이 "
    "세션 버스에서 실행 중이고 잠금 해제되어 있는지 확인해주세요. 일반 저장 키로 대체하지 "
    "않았어요. (";

Failure readFailure(int code) {
  return userFailure(kReadText + std::to_string(code) + ")");
}

} // namespace

void ProtectedKey::requireSignedKeychainIdentity(Keychain& keychain, Authenticator& authenticator) {
  if (!keychain.serviceAvailable() || !authenticator.available())
    throw userFailure(kSigningText);
}

SecretBytes ProtectedKey::read(Keychain& keychain, Authenticator& authenticator,
                               const std::string& service, bool existingProtectedData,
                               const AuthenticationContext& context) {
  requireSignedKeychainIdentity(keychain, authenticator);
  // The keychain would ask for the user's presence itself; here only a login
  // password proven in this process opens it.
  if (!context.authenticated())
    throw readFailure(status::authFailed);

  KeychainRead found = keychain.copyItem(service, kProtectionKeyAccount);
  if (!context.authenticated())
    throw readFailure(status::authFailed); // `found` wipes what it holds
  // Only itemNotFound with existingProtectedData false skips this branch and creates a key. With
  // the flag true, itemNotFound is thrown as a read failure, because a fresh random key could not
  // open what the missing one sealed.
  if (found.status != status::itemNotFound || existingProtectedData) {
    if (found.status != status::success)
      throw readFailure(found.status);
    if (!found.data || found.data->size() != kKeySize)
      throw userFailure(kDamagedText);
    return std::move(*found.data);
  }

  SecretBytes key = randomKey();
  // The key is handed out only once it is stored; otherwise cards could be sealed with a key that
  // no later read finds.
  const int added = keychain.addItem(service, kProtectionKeyAccount, key);
  if (added != status::success)
    throw userFailure(kCreateText + std::to_string(added) + ")");
  return key;
}

} // namespace zindle
