/*
 * Sets up a temporary folder with a vault and a card store on it, lets a test seed and read that
 * folder, and waits for mutations that end asynchronously. With a storage queue, writes run there
 * and land through main_, which complete() turns; otherwise io_ stays null and StoreWrites is
 * built without queues.
 */
#include "support/store_harness.h"

#include "base/uuid.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zindle::test {

StoreHarness::StoreHarness(Writes writes)
    : io_(writes == Writes::onTheStorageQueue
              ? std::make_unique<ThreadSerialQueue>("test.storage", main_)
              : nullptr),
      writes_(io_ ? std::make_unique<StoreWrites>(main_, *io_) : std::make_unique<StoreWrites>()),
      vault_(std::make_unique<Vault>(temp_ / "Tindlebox", randomKey(), fs_)),
      store_(std::make_unique<CardStore>(*vault_, Vault::defaultState(), writes_.get())) {}

// Pending writes are drained while the store and vault still exist. Then the store goes before
// writes_, whose pointer it was given.
StoreHarness::~StoreHarness() {
  if (io_)
    io_->drain();
  store_.reset();
  writes_.reset();
}

// The document makes a round trip through the vault, so the store starts from what was really
// saved. The old store is destroyed here, which leaves earlier references from store() dangling.
CardStore& StoreHarness::open(const Json& document) {
  vault_->saveState(document);
  store_ = std::make_unique<CardStore>(*vault_, vault_->loadState(), writes_.get());
  return *store_;
}

void StoreHarness::complete(const std::function<void(StoreDone done)>& mutation) {
  // The outer optional says whether the completion was told, the inner pointer whether it was told
  // an error; null means success. Shared ownership keeps the slot alive for a completion that
  // comes after the wait gave up.
  auto outcome = std::make_shared<std::optional<std::exception_ptr>>();
  mutation([outcome](std::exception_ptr error) { *outcome = std::move(error); });
  EXPECT_TRUE(main_.turnUntil([&] { return outcome->has_value() && !writes_->busy(); }))
      << "the mutation did not end";
  if (*outcome && **outcome)
    std::rethrow_exception(**outcome);
}

std::string StoreHarness::addAttachment(std::string_view content) {
  const std::string id = makeUuid();
  vault_->write(asBytes(content), id + ".file");
  return id;
}

bool StoreHarness::exists(std::string_view name) const {
  return std::filesystem::exists(vault_->directory() / std::string(name));
}

std::map<std::string, std::string> StoreHarness::files() const {
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(vault_->directory())) {
    std::ifstream in(entry.path(), std::ios::binary);
    found[entry.path().filename()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return found;
}

void expectUserFailure(const std::function<void()>& action, const std::string& text) {
  try {
    action();
    ADD_FAILURE() << "expected the failure: " << text;
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.description(), text);
    EXPECT_EQ(failure.domain(), "Tindlebox");
    EXPECT_EQ(failure.code(), 1);
  }
}

Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

std::optional<SecretBytes> owned(std::optional<std::span<const std::uint8_t>> bytes) {
  if (!bytes)
    return std::nullopt;
  return SecretBytes(*bytes);
}

} // namespace zindle::test
