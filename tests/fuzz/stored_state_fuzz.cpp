// The state document of the storage folder, sealed under the storage key as an
// earlier run (or a damaged disk) left it: loaded as the launch loads it, and read
// as the page, the card list and the clipboard history read it.
#include "base/crypto.h"
#include "companions/clipboard_history.h"
#include "fuzz_input.h"
#include "storage/card_store.h"
#include "support/temp_dir.h"

#include <cstdlib>

using namespace zindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const test::TempDir temp;
  static Vault vault(temp / "store", randomKey());
  vault.write(asBytes(fuzz::grownInput(fuzz::textOf(data, size))), "state.vault");

  StateDocument document;
  try {
    document = vault.loadState();
  } catch (const Failure&) {
    return 0;
  }
  const CardStore store(vault, document);
  (void)store.groups();
  const Json sanitized = store.sanitizedState();
  // What leaves the store is always JSON the page can be sent.
  if (const CardStore::SanitizedText* text = store.sanitizedStateText())
    (void)parseJson(text->text);
  // Every card the page is told of by an id is found by it. A protected record
  // without an id is listed with the empty id, which names no card.
  for (const Json& card : sanitized["privateContent"]["items"]) {
    if (const auto id = stringMember(card, "id"); id && !id->empty() && !store.card(*id))
      std::abort();
  }
  (void)store.protectedCards().protectedCardIDs();
  (void)store.protectedCards().needsProtectedMigration();
  (void)store.retiredFiles().hasPendingCleanup();
  (void)store.protectedCards().hasProtectedData();
  if (const Json* content = objectMember(document, "privateContent"))
    (void)ClipboardHistoryState(*content).preferences();
  return 0;
}
