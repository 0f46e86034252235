// Streaming verification of a 100 MB update archive (written to its file and hashed
// in 64 KiB pieces as they arrive, then its digest's Ed25519 signature checked)
// against a bare SHA-256 of the same bytes in memory.
#include "bench_documents.h"
#include "ratio_reporter.h"

#include "update/verified_download.h"

#include <openssl/evp.h>

#include <filesystem>

namespace zindle {
namespace {

constexpr std::size_t kArchiveSize = 100u << 20;
constexpr std::size_t kChunk = 64u << 10;

const std::string& archive() {
  static const std::string bytes = [] {
    std::string text(kArchiveSize, '\0');
    secureRandom(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    return text;
  }();
  return bytes;
}

// The expectation a feed would give for the archive, signed with a fresh key.
struct Signed {
  ArchiveExpectation expected;
  std::vector<std::uint8_t> publicKey;

  Signed() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    publicKey.resize(32);
    std::size_t length = 32;
    EVP_PKEY_get_raw_public_key(key, publicKey.data(), &length);
    expected.length = kArchiveSize;
    expected.sha256 = sha256(asBytes(archive()));
    expected.signature.resize(64);
    length = 64;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(context, expected.signature.data(), &length, expected.sha256.data(), 32);
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
  }
};

void StreamingVerification(benchmark::State& state) {
  const Signed signedArchive;
  const auto folder = bench::benchFolder();
  const std::string& bytes = archive();
  for (auto _ : state) {
    VerifiedDownload download(folder, signedArchive.expected, signedArchive.publicKey);
    for (std::size_t at = 0; at < bytes.size(); at += kChunk)
      download.append(std::string_view(bytes).substr(at, kChunk));
    if (!download.finish())
      state.SkipWithError("the archive did not verify");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kArchiveSize));
  std::filesystem::remove_all(folder);
}

void BareSha256(benchmark::State& state) {
  const std::string& bytes = archive();
  for (auto _ : state)
    benchmark::DoNotOptimize(sha256(asBytes(bytes)));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kArchiveSize));
}

BENCHMARK(StreamingVerification)->Unit(benchmark::kMillisecond);
BENCHMARK(BareSha256)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zindle

int main(int argc, char** argv) {
  zindle::bench::RatioReporter reporter;
  reporter.compare("StreamingVerification", "BareSha256");
  return zindle::bench::runWithRatios(argc, argv, reporter);
}
