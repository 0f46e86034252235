/*
 * Seals and opens data with AES-256-GCM, hashes with SHA-256, checks Ed25519 signatures and draws
 * random bytes. One-shot sealing and CombinedSealer produce the same layout, which openCombined
 * takes apart by the fixed nonce and tag sizes alone. A failed OpenSSL call becomes a thrown
 * Failure, except in verifyEd25519, where it yields false.
 */
#include "base/crypto.h"

#include "base/failure.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <memory>

namespace zindle {
namespace {

// Their descriptions reach the user as they are: a damaged or foreign file at
// launch, in an import or behind a protected card.
Failure cryptoFailure(CryptoError error) {
  const char* text = "암호화 처리 중 오류가 발생했어요. 잠시 후 다시 시도해주세요.";
  switch (error) {
  case CryptoError::incorrectKeySize:
    text = "암호화 키의 길이가 올바르지 않아요.";
    break;
  case CryptoError::incorrectParameterSize:
    text = "암호화 정보의 크기가 올바르지 않아요.";
    break;
  case CryptoError::authenticationFailure:
    text = "저장된 데이터가 손상되었거나 다른 키로 잠겨 있어 열 수 없어요.";
    break;
  case CryptoError::underlyingCoreCryptoError:
    break;
  }
  // The enum's number becomes the failure's code, so renumbering CryptoError changes what callers
  // read from code().
  return Failure(kCryptoErrorDomain, static_cast<long>(error), text);
}

// Owning the context this way frees it even when a check throws halfway through an operation.
struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

CipherContext newContext() {
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context)
    throw cryptoFailure(CryptoError::underlyingCoreCryptoError);
  return context;
}

void check(int ok) {
  if (ok != 1)
    throw cryptoFailure(CryptoError::underlyingCoreCryptoError);
}

} // namespace

Bytes sealCombined(const SecretBytes& key, std::span<const std::uint8_t> plaintext,
                   std::span<const std::uint8_t> associatedData) {
  Bytes out;
  sealCombinedInto(out, key, plaintext, associatedData);
  return out;
}

// `plaintext` must not lie inside `out`: the resize may move the buffer, and the nonce overwrites
// its front.
void sealCombinedInto(Bytes& out, const SecretBytes& key, std::span<const std::uint8_t> plaintext,
                      std::span<const std::uint8_t> associatedData) {
  // EVP takes the key as a bare pointer and reads 32 bytes from it, so the length has to be
  // checked here.
  if (key.size() != kKeySize)
    throw cryptoFailure(CryptoError::incorrectKeySize);
  // 100 bytes of plaintext give 12 + 100 + 16 = 128 bytes.
  out.resize(kNonceSize + plaintext.size() + kTagSize);
  secureRandom(std::span(out.data(), kNonceSize));

  CipherContext context = newContext();
  // The cipher is chosen first without key or nonce, because the nonce length has to be set before
  // the nonce itself is given.
  check(EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr));
  check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr));
  check(EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), out.data()));
  int length = 0;
  // A null output marks the bytes as associated data: they count towards the tag but are not
  // encrypted, and they must come before any plaintext.
  if (!associatedData.empty())
    check(EVP_EncryptUpdate(context.get(), nullptr, &length, associatedData.data(),
                            static_cast<int>(associatedData.size())));
  std::uint8_t* cipher = out.data() + kNonceSize;
  if (!plaintext.empty())
    check(EVP_EncryptUpdate(context.get(), cipher, &length, plaintext.data(),
                            static_cast<int>(plaintext.size())));
  // GCM ciphertext is as long as its plaintext, so the final call adds no bytes; the tag can be
  // read only after it.
  check(EVP_EncryptFinal_ex(context.get(), cipher + plaintext.size(), &length));
  check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                            cipher + plaintext.size()));
}

struct CombinedSealer::State {
  static constexpr std::size_t kChunk = 64 * 1024;
  CipherContext context = newContext();
  Output out;
  std::size_t used = 0;
  std::array<std::uint8_t, kChunk> plain{};
  std::array<std::uint8_t, kChunk + kTagSize> sealed{};
};

// `out` is called from within this constructor with the nonce, so its receiver must be ready
// before the sealer is made.
CombinedSealer::CombinedSealer(const SecretBytes& key, Output out) {
  if (key.size() != kKeySize)
    throw cryptoFailure(CryptoError::incorrectKeySize);
  state_ = std::make_unique<State>();
  state_->out = std::move(out);
  std::array<std::uint8_t, kNonceSize> nonce{};
  secureRandom(nonce);
  EVP_CIPHER_CTX* context = state_->context.get();
  check(EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr));
  check(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr));
  check(EVP_EncryptInit_ex(context, nullptr, nullptr, key.data(), nonce.data()));
  state_->out(nonce);
}

CombinedSealer::~CombinedSealer() {
  // Unlike a plain memset on memory about to be freed, OPENSSL_cleanse is not optimised away.
  OPENSSL_cleanse(state_->plain.data(), state_->plain.size());
}

// Fills the buffer and seals it whenever it is full: with 60 KiB waiting, a 10 KiB piece gives 4
// KiB to complete the chunk, and the other 6 KiB waits for the next flush.
void CombinedSealer::update(std::span<const std::uint8_t> plaintext) {
  State& s = *state_;
  while (!plaintext.empty()) {
    const std::size_t n = std::min(plaintext.size(), s.plain.size() - s.used);
    std::copy_n(plaintext.data(), n, s.plain.data() + s.used);
    s.used += n;
    plaintext = plaintext.subspan(n);
    if (s.used == s.plain.size())
      flush();
  }
}

void CombinedSealer::flush() {
  State& s = *state_;
  if (s.used == 0)
    return;
  int length = 0;
  check(EVP_EncryptUpdate(s.context.get(), s.sealed.data(), &length, s.plain.data(),
                          static_cast<int>(s.used)));
  // Reset before the output call, so that a receiver that throws does not leave the same chunk to
  // be encrypted a second time.
  s.used = 0;
  s.out(std::span(s.sealed.data(), static_cast<std::size_t>(length)));
}

// Must be called once, after the last update: without it the buffered rest and the tag are not
// handed out, and openCombined would not accept the result.
void CombinedSealer::finish() {
  flush();
  State& s = *state_;
  int length = 0;
  check(EVP_EncryptFinal_ex(s.context.get(), s.sealed.data(), &length));
  check(EVP_CIPHER_CTX_ctrl(s.context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                            s.sealed.data() + length));
  s.out(std::span(s.sealed.data(), static_cast<std::size_t>(length) + kTagSize));
}

SecretBytes openCombined(const SecretBytes& key, std::span<const std::uint8_t> combined,
                         std::span<const std::uint8_t> associatedData) {
  if (key.size() != kKeySize)
    throw cryptoFailure(CryptoError::incorrectKeySize);
  // 28 bytes is the smallest valid box, a nonce and a tag around empty plaintext; the check also
  // keeps the subtraction below from wrapping.
  if (combined.size() < kNonceSize + kTagSize)
    throw cryptoFailure(CryptoError::authenticationFailure);
  const std::size_t cipherSize = combined.size() - kNonceSize - kTagSize;
  const std::uint8_t* nonce = combined.data();
  const std::uint8_t* cipher = nonce + kNonceSize;
  // Copied because the control call that sets the tag takes a non-const pointer.
  Bytes tag(cipher + cipherSize, cipher + cipherSize + kTagSize);

  CipherContext context = newContext();
  check(EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr));
  check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr));
  check(EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce));
  int length = 0;
  if (!associatedData.empty())
    check(EVP_DecryptUpdate(context.get(), nullptr, &length, associatedData.data(),
                            static_cast<int>(associatedData.size())));
  // These bytes are unverified until the final call has compared the tag; they leave this function
  // only after that succeeds.
  SecretBytes plain(cipherSize);
  if (cipherSize > 0)
    check(EVP_DecryptUpdate(context.get(), plain.data(), &length, cipher,
                            static_cast<int>(cipherSize)));
  // The expected tag has to be set before the final call, which does the comparison.
  check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()));
  std::uint8_t final[16];
  if (EVP_DecryptFinal_ex(context.get(), final, &length) != 1)
    throw cryptoFailure(CryptoError::authenticationFailure);
  return plain;
}

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
    throw cryptoFailure(CryptoError::underlyingCoreCryptoError);
  return digest;
}

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
};

// A destructor does not run when its constructor throws, so the failure path frees both objects
// itself; EVP_MD_CTX_free accepts null.
Sha256::Sha256() : state_(new State{EVP_MD_CTX_new()}) {
  if (!state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(state_->context);
    delete state_;
    throw cryptoFailure(CryptoError::underlyingCoreCryptoError);
  }
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(state_->context);
  delete state_;
}

void Sha256::update(std::span<const std::uint8_t> data) {
  if (!data.empty() && EVP_DigestUpdate(state_->context, data.data(), data.size()) != 1)
    throw cryptoFailure(CryptoError::underlyingCoreCryptoError);
}

std::array<std::uint8_t, 32> Sha256::finish() {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1)
    throw cryptoFailure(CryptoError::underlyingCoreCryptoError);
  return digest;
}

bool verifyEd25519(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature) {
  if (publicKey.size() != 32 || signature.size() != 64)
    return false;
  EVP_PKEY* key =
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size());
  if (!key)
    return false;
  // No digest is named, as Ed25519 does its own hashing; the message is therefore verified whole
  // in one call. The && chain stops at the first failure, and both frees below still run.
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool valid = context &&
                     EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                     EVP_DigestVerify(context, signature.data(), signature.size(), message.data(),
                                      message.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return valid;
}

void secureRandom(std::span<std::uint8_t> out) {
  if (out.empty())
    return;
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1)
    throw cryptoFailure(CryptoError::underlyingCoreCryptoError);
}

SecretBytes randomKey() {
  SecretBytes key(kKeySize);
  secureRandom(std::span(key.data(), key.size()));
  return key;
}

} // namespace zindle
