/*
 * Stores secrets in a map keyed by service and account, and hands out clones so that callers own
 * their copy. Forced statuses affect copyItem and addItem only; put and find bypass them and the
 * counters.
 */
#include "support/fake_keychain.h"

namespace zindle::test {

KeychainRead FakeKeychain::copyItem(const std::string& service, const std::string& account) {
  ++reads;
  if (onCopy)
    onCopy();
  // Checked after onCopy, so the hook can still change the outcome of this very read.
  if (readStatus)
    return {*readStatus, std::nullopt};
  const SecretBytes* item = find(service, account);
  if (!item)
    return {keychain_status::itemNotFound, std::nullopt};
  return {keychain_status::success, item->clone()};
}

int FakeKeychain::addItem(const std::string& service, const std::string& account,
                          const SecretBytes& secret) {
  ++adds;
  if (addStatus)
    return *addStatus;
  // An existing item keeps its old secret, and the add reports a duplicate; put() overwrites
  // instead.
  auto [it, inserted] = items_.try_emplace({service, account}, secret.clone());
  return inserted ? keychain_status::success : keychain_status::duplicateItem;
}

void FakeKeychain::put(const std::string& service, const std::string& account,
                       std::span<const std::uint8_t> data) {
  items_.insert_or_assign({service, account}, SecretBytes(data));
}

const SecretBytes* FakeKeychain::find(const std::string& service,
                                      const std::string& account) const {
  auto it = items_.find({service, account});
  return it == items_.end() ? nullptr : &it->second;
}

} // namespace zindle::test
