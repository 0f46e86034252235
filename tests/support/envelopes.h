// Envelopes sealed and opened the way the storage folder holds them, for tests that
// craft damaged or foreign envelopes and look inside the files a store wrote.
#pragma once

#include "base/json.h"
#include "base/secret_bytes.h"
#include "storage/vault.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace zindle::test {

// "Tindlebox.protected.v1:<reference>:<purpose>"
std::string envelopeData(std::string_view reference, std::string_view purpose);

// Seals `plaintext` into `<reference>.protected` under the protection key.
void sealEnvelopeText(Vault& vault, const SecretBytes& key, const std::string& reference,
                      std::string_view purpose, std::string_view plaintext);
void sealEnvelope(Vault& vault, const SecretBytes& key, const std::string& reference,
                  std::string_view purpose, const Json& dictionary);

// The plaintext of `<reference>.protected`; throws when it does not open.
std::string openEnvelope(const Vault& vault, const SecretBytes& key, const std::string& reference,
                         std::string_view purpose);

// The names of the `.protected` files in the folder.
std::set<std::string> envelopeFiles(const Vault& vault);

// Expects `action` to fail as AES-GCM does for a foreign key, name or card.
void expectAuthenticationFailure(const std::function<void()>& action);

} // namespace zindle::test
