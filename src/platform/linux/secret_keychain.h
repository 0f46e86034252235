// The keychain over the freedesktop Secret Service (gnome-keyring, KWallet) through
// libsecret. Items carry the attributes "service" and "account". Every call is bounded
// by a timeout; a prompt that outlives it is cancelled and reported as an error.
#pragma once

#include "platform/keychain.h"

#include <chrono>

namespace zindle {

class SecretKeychain final : public Keychain {
public:
  explicit SecretKeychain(std::chrono::milliseconds timeout = std::chrono::seconds(60));

  KeychainRead copyItem(const std::string& service, const std::string& account) override;
  int addItem(const std::string& service, const std::string& account,
              const SecretBytes& secret) override;
  // The name org.freedesktop.secrets has an owner on the session bus or can be
  // started there; asks the bus only, for at most a second per question.
  bool serviceAvailable() override;

private:
  std::chrono::milliseconds timeout_;
};

} // namespace zindle
