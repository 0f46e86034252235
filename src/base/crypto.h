// AES-256-GCM in the combined layout (12-byte nonce, ciphertext, 16-byte tag),
// SHA-256 and the system's secure random source, over OpenSSL's EVP interface.
#pragma once

#include "base/secret_bytes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace zindle {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

// The AES-GCM error domain; codes name what went wrong.
inline constexpr const char* kCryptoErrorDomain = "AESGCM";
enum class CryptoError : long {
  incorrectKeySize = 1,
  incorrectParameterSize = 2,
  authenticationFailure = 3,
  underlyingCoreCryptoError = 4,
};

inline std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Seals with a fresh random nonce. Throws Failure for a key that is not 32 bytes.
Bytes sealCombined(const SecretBytes& key, std::span<const std::uint8_t> plaintext,
                   std::span<const std::uint8_t> associatedData = {});
// The same into `out`, resized to fit: a buffer kept across seals of about the same
// size is neither allocated nor cleared again.
void sealCombinedInto(Bytes& out, const SecretBytes& key, std::span<const std::uint8_t> plaintext,
                      std::span<const std::uint8_t> associatedData = {});

// Seals plaintext that arrives in pieces into the combined layout, with a fresh
// random nonce, handing the sealed bytes to `out` as they are made: the nonce
// first, the tag last. The plaintext waits in a small buffer of its own, wiped when
// the sealer goes, so that no buffer of the whole text or of the whole box is needed.
class CombinedSealer {
public:
  using Output = std::function<void(std::span<const std::uint8_t>)>;

  // Throws Failure for a key that is not 32 bytes.
  CombinedSealer(const SecretBytes& key, Output out);
  ~CombinedSealer();
  CombinedSealer(const CombinedSealer&) = delete;
  CombinedSealer& operator=(const CombinedSealer&) = delete;

  void update(std::span<const std::uint8_t> plaintext);
  // Seals what is left and hands out the tag; takes no more plaintext afterwards.
  void finish();

private:
  void flush();

  struct State;
  std::unique_ptr<State> state_;
};

// Opens the combined layout. Throws Failure (authenticationFailure) for a short,
// altered or foreign box, or the wrong key or associated data.
SecretBytes openCombined(const SecretBytes& key, std::span<const std::uint8_t> combined,
                         std::span<const std::uint8_t> associatedData = {});

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);

// SHA-256 over data that arrives in pieces.
class Sha256 {
public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const std::uint8_t> data);
  // The digest of everything given; the hash takes no more data afterwards.
  std::array<std::uint8_t, 32> finish();

private:
  struct State;
  State* state_;
};

// Whether `signature` (64 bytes) is an Ed25519 signature of `message` under the raw
// 32-byte `publicKey`. Anything malformed is simply not a valid signature.
bool verifyEd25519(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature);

// Fills `out` from the operating system's secure random source; throws on failure.
void secureRandom(std::span<std::uint8_t> out);
SecretBytes randomKey();

} // namespace zindle
