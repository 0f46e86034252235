// The store of the real program for the desktop tests, written and read the way the
// program does it: the storage key from this session's keyring (made when missing, as
// a first start makes it), the protection key likewise, and every change through
// CardStore.
//
//   store_tool seed  reads {"groups": [name...], "cards": [{"title", "value", "type",
//                    "protected", "group", "data"}...]} on standard input, adds them
//                    to the store and prints {"groups": {name: id}, "cards": {title: id}}.
//                    A file card's attachment is "data"; its file name is "value".
//                    With "settings", those are the page's stored settings.
//   store_tool dump  prints the stored groups and public cards (the sanitized state).
//
// Both work on $XDG_DATA_HOME/Tindlebox and must run while the program does not.
#include "app/app_delegate.h"
#include "base/crypto.h"
#include "base/uuid.h"
#include "platform/linux/secret_keychain.h"
#include "protection/protected_key.h"
#include "storage/card_store.h"
#include "storage/vault.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>

namespace zindle {
namespace {

namespace fs = std::filesystem;

fs::path storageFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (!data || !*data)
    throw Vault::failure("XDG_DATA_HOME is not set");
  return fs::path(data) / kStorageFolderName;
}

Vault openVault(SecretKeychain& keychain) {
  const fs::path folder = storageFolder();
  const bool existing = fs::exists(folder / "state.vault");
  SecretBytes key =
      Vault::key(keychain, vaultKeyService(std::string_view(ZINDLE_BUNDLE_ID)), existing);
  return Vault(folder, std::move(key));
}

SecretBytes protectionKey(SecretKeychain& keychain) {
  KeychainRead found = keychain.copyItem(kProtectionKeyService, kProtectionKeyAccount);
  if (found.status == keychain_status::success && found.data)
    return std::move(*found.data);
  SecretBytes key = randomKey();
  if (keychain.addItem(kProtectionKeyService, kProtectionKeyAccount, key) !=
      keychain_status::success)
    throw Vault::failure("could not add the protection key");
  return key;
}

Json loadOrDefault(const Vault& vault) {
  if (!fs::exists(vault.directory() / "state.vault"))
    return Vault::defaultState();
  return vault.loadState();
}

Json seed(const Json& request) {
  SecretKeychain keychain;
  Vault vault = openVault(keychain);
  CardStore store(vault, loadOrDefault(vault));
  Json made = {{"groups", Json::object()}, {"cards", Json::object()}};

  for (const Json& name : request.value("groups", Json::array())) {
    store.manageGroups({{"action", "create"}, {"name", name}});
    for (const CardGroup& group : store.groups())
      if (group.name == name.get<std::string>())
        made["groups"][group.name] = group.id;
  }

  // The page's settings ({"theme": ...}), stored as its settings view saves them.
  if (request.contains("settings"))
    store.savePreferences({{"settings", request.at("settings")}});

  std::optional<SecretBytes> key;
  for (const Json& wanted : request.value("cards", Json::array())) {
    const std::string id = makeUuid();
    const std::string type = wanted.value("type", "text");
    Json card = {{"id", id},
                 {"type", type},
                 {"title", wanted.at("title")},
                 {"value", wanted.value("value", "")},
                 {"pinned", false},
                 {"protected", wanted.value("protected", false)}};
    if (wanted.contains("group"))
      card["groupID"] = made["groups"].at(wanted.at("group").get<std::string>());
    const std::string data = wanted.value("data", "");
    std::optional<CardStore::ByteSpan> attachment;
    if (type == "file")
      attachment = asBytes(data);
    if (card["protected"].get<bool>()) {
      if (!key)
        key = protectionKey(keychain);
      store.protectedCards().protectCard(card, attachment, *key);
    } else {
      store.upsertUnprotected(card,
                              attachment ? std::optional(SecretBytes(*attachment)) : std::nullopt);
    }
    made["cards"][card["title"].get<std::string>()] = id;
  }
  return made;
}

Json dump() {
  SecretKeychain keychain;
  Vault vault = openVault(keychain);
  const CardStore store(vault, vault.loadState());
  const Json state = store.sanitizedState();
  return {{"groups", state["privateContent"]["cardGroups"]},
          {"items", state["privateContent"]["items"]}};
}

} // namespace
} // namespace zindle

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "seed") != 0 && std::strcmp(argv[1], "dump") != 0)) {
    std::fprintf(stderr, "usage: store_tool seed|dump\n");
    return 2;
  }
  try {
    if (std::strcmp(argv[1], "dump") == 0) {
      std::cout << zindle::dump().dump() << "\n";
      return 0;
    }
    const std::string input(std::istreambuf_iterator<char>(std::cin), {});
    std::cout << zindle::seed(zindle::parseJson(input)).dump() << "\n";
    return 0;
  } catch (const zindle::Failure& failure) {
    std::fprintf(stderr, "store_tool: %s\n", failure.description().c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "store_tool: %s\n", error.what());
  }
  return 1;
}
