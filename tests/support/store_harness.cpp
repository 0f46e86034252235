#include "support/store_harness.h"

#include "base/uuid.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zindle::test {

StoreHarness::StoreHarness()
    : vault_(std::make_unique<Vault>(temp_ / "Tindlebox", randomKey(), fs_)),
      store_(std::make_unique<CardStore>(*vault_, Vault::defaultState())) {}

CardStore& StoreHarness::open(const Json& document) {
  vault_->saveState(document);
  store_ = std::make_unique<CardStore>(*vault_, vault_->loadState());
  return *store_;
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
