// An in-memory keychain. A test can make every call answer a fixed status, the way
// a locked keyring or a missing Secret Service would.
#pragma once

#include "platform/keychain.h"

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace zindle::test {

class FakeKeychain : public Keychain {
public:
  KeychainRead copyItem(const std::string& service, const std::string& account) override;
  int addItem(const std::string& service, const std::string& account,
              const SecretBytes& secret) override;
  bool serviceAvailable() override { return reachable; }

  void put(const std::string& service, const std::string& account,
           std::span<const std::uint8_t> data);
  const SecretBytes* find(const std::string& service, const std::string& account) const;

  std::optional<int> readStatus; // when set, reads fail with it
  std::optional<int> addStatus;  // when set, adds fail with it
  int reads = 0;
  int adds = 0;
  bool reachable = true;
  // Runs inside each read, before it answers.
  std::function<void()> onCopy;

private:
  std::map<std::pair<std::string, std::string>, SecretBytes> items_;
};

} // namespace zindle::test
