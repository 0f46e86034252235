// An older storage folder chosen for import: its state document, sealed under the
// release key, with one attachment beside it that a card may name. Whether the
// import goes through or is refused, the current store is whole afterwards.
#include "base/crypto.h"
#include "fuzz_input.h"
#include "storage/legacy_import.h"
#include "support/fake_keychain.h"
#include "support/legacy_folder.h"
#include "support/store_harness.h"
#include "support/temp_dir.h"

#include <cstdlib>

using namespace zindle;

// The attachment's name, for seeds to refer to: "<fileID>.file".
constexpr const char* kFileID = "0B1C2D3E-4F5A-4B6C-8D7E-9F0A1B2C3D4E";

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const SecretBytes key(std::vector<std::uint8_t>(32, 0x17));
  test::TempDir temp;
  const std::filesystem::path folder = temp / "old";
  std::filesystem::create_directory(folder);
  test::writeSealedFile(folder / "state.vault", key,
                        asBytes(fuzz::grownInput(fuzz::textOf(data, size))));
  test::writeSealedFile(folder / (std::string(kFileID) + ".file"), key, asBytes("%PDF-1.4"));

  test::StoreHarness harness;
  CardStore& store = harness.open(Vault::defaultState());
  test::FakeKeychain keychain;
  keychain.put(kReleaseKeyService, kVaultKeyAccount, key.span());
  const std::string before = toJsonText(harness.saved());

  LegacyImporter importer(store, keychain);
  try {
    importer.read(folder);
    const LegacyImporter::Outcome outcome = importer.write();
    if (toJsonText(harness.saved()) != toJsonText(outcome.document))
      std::abort();
  } catch (const Failure&) {
    if (toJsonText(harness.saved()) != before)
      std::abort();
  }
  return 0;
}
