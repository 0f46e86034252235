/*
 * Holds secret bytes in a buffer that is overwritten before it is released, and offers the same
 * overwriting for plain memory and strings. Destruction and move assignment both go through wipe,
 * which uses OPENSSL_cleanse because a compiler may drop an ordinary memset on memory about to be
 * freed.
 */
#include "base/secret_bytes.h"

#include <openssl/crypto.h>

namespace zindle {

SecretBytes::SecretBytes(std::size_t size) : bytes_(size) {}

SecretBytes::SecretBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}

// Copies the bytes; the caller's text is left as it was.
SecretBytes SecretBytes::fromString(std::string_view text) {
  return SecretBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

SecretBytes::~SecretBytes() { wipe(); }

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
  other.bytes_.clear();
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    // The old contents are wiped first, as the vector's move assignment would free them unwiped.
    wipe();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

void SecretBytes::wipe() {
  // Covers the capacity, since a shortened buffer may hold old bytes past its size.
  if (bytes_.capacity() > 0)
    OPENSSL_cleanse(bytes_.data(), bytes_.capacity());
  bytes_.clear();
  bytes_.shrink_to_fit();
}

bool operator==(const SecretBytes& a, const SecretBytes& b) {
  // CRYPTO_memcmp takes the same time wherever the bytes differ; only a difference in length
  // returns early.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void wipeMemory(void* data, std::size_t size) {
  if (size > 0)
    OPENSSL_cleanse(data, size);
}

void wipeString(std::string& text) {
  if (text.capacity() > 0)
    OPENSSL_cleanse(text.data(), text.capacity());
  text.clear();
}

} // namespace zindle
