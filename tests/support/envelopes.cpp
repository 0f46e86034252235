/*
 * Seals and opens protected envelopes directly through the vault, beside the store's own path.
 * Sealing and opening both derive the authenticated data from the reference and purpose, so the
 * two must agree on them as well as on the key.
 */
#include "support/envelopes.h"

#include "base/crypto.h"

#include <gtest/gtest.h>

namespace zindle::test {

std::string envelopeData(std::string_view reference, std::string_view purpose) {
  return "Tindlebox.protected.v1:" + std::string(reference) + ":" + std::string(purpose);
}

void sealEnvelopeText(Vault& vault, const SecretBytes& key, const std::string& reference,
                      std::string_view purpose, std::string_view plaintext) {
  const std::string data = envelopeData(reference, purpose);
  vault.writeSealed(sealCombined(key, asBytes(plaintext), asBytes(data)), reference + ".protected");
}

void sealEnvelope(Vault& vault, const SecretBytes& key, const std::string& reference,
                  std::string_view purpose, const Json& dictionary) {
  sealEnvelopeText(vault, key, reference, purpose, toJsonText(dictionary));
}

std::string openEnvelope(const Vault& vault, const SecretBytes& key, const std::string& reference,
                         std::string_view purpose) {
  const std::optional<Bytes> sealed = vault.readSealed(reference + ".protected");
  // A missing file throws a plain runtime_error, which expectAuthenticationFailure does not catch
  // as a Failure, so it cannot pass for a failed authentication.
  if (!sealed)
    throw std::runtime_error("no envelope " + reference);
  const std::string data = envelopeData(reference, purpose);
  return std::string(openCombined(key, *sealed, asBytes(data)).view());
}

std::set<std::string> envelopeFiles(const Vault& vault) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(vault.directory()))
    if (entry.path().extension() == ".protected")
      names.insert(entry.path().filename());
  return names;
}

void expectAuthenticationFailure(const std::function<void()>& action) {
  try {
    action();
    // Reached only when the action returned without throwing.
    ADD_FAILURE() << "expected an authentication failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.domain(), kCryptoErrorDomain) << failure.description();
    EXPECT_EQ(failure.code(), static_cast<long>(CryptoError::authenticationFailure));
  }
}

} // namespace zindle::test
