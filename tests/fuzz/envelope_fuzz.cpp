// The sealed envelope of a protected card, as a damaged folder or an older version
// may hold it under the right key: every way the store opens one.
#include "fuzz_input.h"
#include "storage/card_store.h"
#include "support/envelopes.h"
#include "support/store_harness.h"

using namespace zindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const SecretBytes key(std::vector<std::uint8_t>(32, 0x42));
  const std::string plaintext = fuzz::grownInput(fuzz::textOf(data, size));

  // The first byte picks a memo or a file card as the envelope's placeholder.
  const bool file = size > 0 && (data[0] & 1);
  const std::vector<std::uint8_t> attachment = {'%', 'P', 'D', 'F'};
  test::StoreHarness harness;
  CardStore& store = harness.store();
  store.protectedCards().protectCard(
      {{"id", "card"},
       {"type", file ? "file" : "text"},
       {"title", "제목"},
       {"value", file ? "a.pdf" : "비밀"}},
      file ? std::optional<CardStore::ByteSpan>(attachment) : std::nullopt, key);
  const auto reference =
      store.state()["privateContent"]["items"][0]["protectedRef"].get<std::string>();
  test::sealEnvelopeText(harness.vault(), key, reference, "card", plaintext);

  const auto attempt = [](const auto& action) {
    try {
      action();
    } catch (const Failure&) {
    }
  };
  attempt([&] { (void)store.protectedCards().readProtected("card", key); });
  attempt([&] { (void)store.protectedCards().readProtectedMetadata("card", key); });
  attempt([&] { (void)store.sourceBookmark("card", &key); });
  attempt([&] { (void)store.protectedCards().backfillProtectedTitle("card", key); });
  attempt([&] { store.setPinned("card", true); });
  attempt([&] { store.protectedCards().unprotectCard("card", key); });
  attempt([&] { store.deleteCards({"card"}, &key); });
  return 0;
}
