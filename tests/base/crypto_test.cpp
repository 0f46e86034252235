/*
 * Checks the byte-level helpers under the store: sealing and opening boxes, wipeable key bytes,
 * strict base64 and UUIDs. Sealing is tested as a round trip, by whole call and in pieces, with
 * both kinds of box read back through openCombined. Base64 and SHA-256 are also held to fixed
 * published vectors, since a round trip alone would pass if encoder and decoder shared a mistake.
 * The tests share no state; each makes its own keys and data.
 */
#include "base/base64.h"
#include "base/crypto.h"
#include "base/failure.h"
#include "base/uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace zindle::crypto_test {
namespace {

// Copies the bytes out, so the result can outlive the temporary that openCombined returns.
std::string text(const SecretBytes& bytes) {
  return std::string(bytes.view());
}

TEST(Crypto, SealOpenRoundTripWithAndWithoutAssociatedData) {
  SecretBytes key = randomKey();
  for (std::string plain : {std::string(), std::string("메모 한 줄"), std::string(100000, 'x')}) {
    Bytes box = sealCombined(key, asBytes(plain));
    ASSERT_EQ(box.size(), kNonceSize + plain.size() + kTagSize);
    EXPECT_EQ(text(openCombined(key, box)), plain);

    Bytes bound = sealCombined(key, asBytes(plain), asBytes("card-1"));
    EXPECT_EQ(text(openCombined(key, bound, asBytes("card-1"))), plain);
    // The box opens only with the associated data it was sealed with; other data and none at all
    // both fail.
    EXPECT_THROW(openCombined(key, bound, asBytes("card-2")), Failure);
    EXPECT_THROW(openCombined(key, bound), Failure);
  }
}

TEST(Crypto, AlteredShortOrForeignBoxesFailAuthentication) {
  SecretBytes key = randomKey();
  const Bytes box = sealCombined(key, asBytes("secret value"));
  // Checks the code as well as the type, since other errors are thrown as Failure too.
  auto expectAuthFailure = [&](const SecretBytes& k, std::span<const std::uint8_t> b) {
    try {
      openCombined(k, b);
      ADD_FAILURE() << "opened";
    } catch (const Failure& f) {
      EXPECT_EQ(f.code(), static_cast<long>(CryptoError::authenticationFailure));
    }
  };
  // One bit is flipped in each byte in turn, so nonce, ciphertext and tag are all covered.
  for (std::size_t i = 0; i < box.size(); ++i) {
    Bytes altered = box;
    altered[i] ^= 0x01;
    expectAuthFailure(key, altered);
  }
  expectAuthFailure(randomKey(), box);
  // One byte less than the box of an empty text, the shortest box there can be.
  expectAuthFailure(key, std::span(box.data(), kNonceSize + kTagSize - 1));
  EXPECT_THROW(sealCombined(SecretBytes(16), asBytes("x")), Failure);
}

TEST(Crypto, SealingInPiecesMakesTheBoxThatOpensToTheWhole) {
  SecretBytes key = randomKey();
  // Pieces that fall inside, on and across the sealer's 64 KiB chunks.
  const std::vector<std::vector<std::size_t>> splits = {
      {}, {0}, {1}, {700, 0, 700}, {65536}, {65535, 2}, {1, 65536, 3}, {200000, 17}};
  for (const auto& sizes : splits) {
    std::string plain;
    // Each piece's letter comes from the length before it: {700, 0, 700} gives 700 'a's, then 700
    // 'y's, as 700 % 26 is 24. Swapped pieces would therefore show.
    for (std::size_t size : sizes)
      plain += std::string(size, static_cast<char>('a' + plain.size() % 26));
    Bytes box;
    CombinedSealer sealer(key, [&](std::span<const std::uint8_t> bytes) {
      box.insert(box.end(), bytes.begin(), bytes.end());
    });
    std::size_t at = 0;
    for (std::size_t size : sizes) {
      sealer.update(asBytes(std::string_view(plain).substr(at, size)));
      at += size;
    }
    // The box is complete only after this call. For the split {} it follows no update and must
    // still give nonce and tag.
    sealer.finish();
    ASSERT_EQ(box.size(), kNonceSize + plain.size() + kTagSize) << plain.size();
    EXPECT_EQ(text(openCombined(key, box)), plain) << plain.size();
  }
  EXPECT_THROW(CombinedSealer(SecretBytes(16), [](auto) {}), Failure);
}

TEST(Crypto, FreshNonceEveryTimeAndKnownSha256) {
  SecretBytes key = randomKey();
  EXPECT_NE(sealCombined(key, asBytes("same")), sealCombined(key, asBytes("same")));
  auto digest = sha256(asBytes("abc"));
  EXPECT_EQ(base64Encode(digest), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
}

TEST(SecretBytes, MovesLeaveTheSourceEmptyAndWipeClears) {
  SecretBytes a = SecretBytes::fromString("key material");
  // Reading the source after the move is deliberate: SecretBytes promises it is empty, so no
  // second copy of a key lingers.
  SecretBytes b = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b.view(), "key material");
  SecretBytes c = b.clone();
  EXPECT_TRUE(b == c);
  b.wipe();
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(c.view(), "key material");
}

// An empty text decodes to zero bytes, which is distinct from the nullopt of a refusal. In "Zh=="
// the 'h' is 33, binary 100001, and its low four bits must be zero; 'g', 32, passes.
TEST(Base64, StrictDecoding) {
  struct Case {
    std::string text;
    std::optional<std::string> decoded;
  } cases[] = {
      {"", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {"Zm9vYg==", std::string("foob")},
      {"Zg", std::nullopt},     // missing padding
      {"Zg=", std::nullopt},    // short padding
      {"Z===", std::nullopt},   // too much padding
      {"Zm9v\n", std::nullopt}, // white space
      {" Zm9v", std::nullopt},
      {"Zm=v", std::nullopt},     // padding inside
      {"Zg==Zg==", std::nullopt}, // data after padding
      {"Zh==", std::nullopt},     // non-zero bits under the padding
      {"Zm9-", std::nullopt},     // URL alphabet
  };
  for (const auto& c : cases) {
    auto decoded = base64Decode(c.text);
    ASSERT_EQ(decoded.has_value(), c.decoded.has_value()) << c.text;
    if (decoded) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.decoded) << c.text;
    }
  }
  // Lengths 0 to 39 meet each remainder modulo 3, and so each padding case.
  for (std::size_t n = 0; n < 40; ++n) {
    Bytes data(n);
    secureRandom(data);
    EXPECT_EQ(base64Decode(base64Encode(data)), data);
  }
  // The encoder writes in blocks of 3,072 input bytes: across their edges too.
  for (std::size_t n : {3071u, 3072u, 3073u, 3074u, 6144u, 10000u}) {
    // 3,072 divides by 3, so a full block needs no padding; 3,073 leaves one byte for the next
    // block and 3,074 two.
    Bytes data(n);
    secureRandom(data);
    EXPECT_EQ(base64Decode(base64Encode(data)), data) << n;
  }
}

// The test vectors of RFC 4648, encoded alone and after text already there.
TEST(Base64, EncodesEveryPaddingCase) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(asBytes(plain)), encoded) << plain;
    std::string out = "x";
    appendBase64(out, asBytes(plain));
    EXPECT_EQ(out, "x" + encoded) << plain;
  }
}

TEST(Uuid, FreshUpperCaseAndCanonicalForm) {
  // The fixed 4 and the [89AB] digit are the version and variant of a random UUID.
  const std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string id = makeUuid();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(canonicalUuid("0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9"),
            "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");
  // In order: empty, no hyphens, a digit short, a non-hex letter, and braces.
  for (const char* bad :
       {"", "0A1B2C3D4E5F40718293A4B5C6D7E8F9", "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F",
        "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8FG", "{0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F}"})
    EXPECT_FALSE(isUuid(bad)) << bad;
}

} // namespace
} // namespace zindle::crypto_test
