// One request for the protection key: a fresh authentication context, the flow that
// drives it to one key read, whether the store held protected data when it was
// made, and the caller's completion. The controller holds the pending one in
// `state().authentication`; whatever answers later (the evaluation, the key
// read, a focus re-check, the expiry timer) acts only while that is still this very
// object.
#pragma once

#include "platform/authenticator.h"
#include "protection/foreground_authentication.h"
#include "protection/protection_controller.h"

namespace zindle {

struct ProtectionController::AuthenticationRequest {
  AuthenticationRequest(std::shared_ptr<AccessGate> gate, bool existing, KeyCompletion completion,
                        std::shared_ptr<AuthenticationContext> context);

  std::shared_ptr<AuthenticationContext> context;
  ForegroundAuthentication<SecretBytes> flow;
  bool existingProtectedData;
  KeyCompletion completion;
};

} // namespace zindle
