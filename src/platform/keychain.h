// Keychain is the store of Zindle's keys: generic password items named by a
// service and an account. Reads report a status, and a store that cannot be reached
// or unlocked is an error status, never "not found", so a caller can never mistake a
// locked keyring for a missing key and make a second one.
#pragma once

#include "base/secret_bytes.h"

#include <optional>
#include <string>

namespace zindle {

// Status codes, with the numbers that the user-facing messages print.
namespace keychain_status {
inline constexpr int success = 0;
inline constexpr int userCanceled = -128;
inline constexpr int internalError = -2070;
inline constexpr int notAvailable = -25291;
inline constexpr int authFailed = -25293;
inline constexpr int duplicateItem = -25299;
inline constexpr int itemNotFound = -25300;
inline constexpr int interactionNotAllowed = -25308;
} // namespace keychain_status

struct KeychainRead {
  int status = keychain_status::itemNotFound;
  // Present only with status success.
  std::optional<SecretBytes> data;
};

class Keychain {
public:
  virtual ~Keychain() = default;

  // The secret of the item (service, account).
  virtual KeychainRead copyItem(const std::string& service, const std::string& account) = 0;

  // Creates the item; an existing item is never replaced (duplicateItem instead).
  virtual int addItem(const std::string& service, const std::string& account,
                      const SecretBytes& secret) = 0;

  // Whether the store is there to be asked (running, or started on demand), found
  // without prompting and within a short time. Any thread.
  virtual bool serviceAvailable() = 0;
};

} // namespace zindle
