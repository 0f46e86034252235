// The keychain over the freedesktop Secret Service (gnome-keyring, KWallet) through
// libsecret. Items carry the attributes "service" and "account". Every call is bounded
// by a timeout; a prompt that outlives it is cancelled and reported as an error. The
// calls block their thread; cancelPendingCalls() ends them from any other.
#pragma once

#include "platform/keychain.h"

#include <chrono>
#include <memory>

namespace zindle {

class SecretCalls;

class SecretKeychain final : public Keychain {
public:
  explicit SecretKeychain(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  ~SecretKeychain() override;
  SecretKeychain(const SecretKeychain&) = delete;
  SecretKeychain& operator=(const SecretKeychain&) = delete;

  KeychainRead copyItem(const std::string& service, const std::string& account) override;
  int addItem(const std::string& service, const std::string& account,
              const SecretBytes& secret) override;
  // The name org.freedesktop.secrets has an owner on the session bus or can be
  // started there; asks the bus only, for at most a second per question.
  bool serviceAvailable() override;

  // Ends every call in progress at once, on any thread; each reports userCanceled,
  // and a prompt it showed is withdrawn. A quit request does this, so that a prompt
  // nobody answers cannot hold the quit until the timeout.
  void cancelPendingCalls();

private:
  std::chrono::milliseconds timeout_;
  std::unique_ptr<SecretCalls> calls_;
};

} // namespace zindle
