// ProtectedKey reads the protection key, the 256-bit key that seals every protected
// card, from its keychain item, or makes it the first time. The key is released only
// to a request whose user authentication succeeded in this process: a context that
// is not (or no longer) authenticated is refused before the keychain is asked and
// again after it answered. A key is created only when the item is missing and the
// store holds no protected data; an existing item is never replaced and the storage
// key is never used in its place. `read` blocks on the keychain and runs on the
// storage queue; the environment check runs wherever it is asked.
#pragma once

#include "base/failure.h"
#include "base/secret_bytes.h"

#include <functional>
#include <string>
#include <variant>

namespace zindle {

class AuthenticationContext;
class Authenticator;
class Keychain;

inline constexpr const char* kProtectionKeyService = "local.tindlebox.protected";
inline constexpr const char* kProtectionKeyAccount = "protected-card-key-v1";

// The protection key, or why there is none.
using KeyResult = std::variant<SecretBytes, Failure>;
using KeyCompletion = std::function<void(KeyResult)>;

class ProtectedKey {
public:
  ProtectedKey() = delete;

  // Throws the signing-check text unless the Secret Service and the authentication
  // back end can both be reached.
  static void requireSignedKeychainIdentity(Keychain& keychain, Authenticator& authenticator);

  // The 32-byte key of (service, "protected-card-key-v1"), or a new one as above.
  static SecretBytes read(Keychain& keychain, Authenticator& authenticator,
                          const std::string& service, bool existingProtectedData,
                          const AuthenticationContext& context);
};

} // namespace zindle
