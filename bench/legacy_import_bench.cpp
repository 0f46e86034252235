// The legacy import of 1,000 cards whose attachments hold 10 or 100 MB (1 MB each),
// against the bare seal, write, fsync and rename of the same files and document;
// and the import's peak memory growth, measured in a child process of its own,
// which stays that of one attachment however many there are.
#include "bench_documents.h"

#include "platform/keychain.h"
#include "storage/card_store.h"
#include "storage/legacy_import.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>

namespace zindle {
namespace {

namespace fs = std::filesystem;
using bench::benchFolder;

constexpr int kCards = 1000;
constexpr std::size_t kAttachmentBytes = 1'000'000;
constexpr int kMegabytes[] = {10, 100};

// Answers every read with one key.
class OneKey : public Keychain {
public:
  explicit OneKey(const SecretBytes& key) : key_(key.clone()) {}
  KeychainRead copyItem(const std::string&, const std::string&) override {
    return {keychain_status::success, key_.clone()};
  }
  int addItem(const std::string&, const std::string&, const SecretBytes&) override {
    return keychain_status::duplicateItem;
  }
  bool serviceAvailable() override { return true; }

private:
  SecretBytes key_;
};

void writeSealed(const fs::path& path, const SecretBytes& key,
                 std::span<const std::uint8_t> plain) {
  const Bytes sealed = sealCombined(key, plain);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(sealed.data()),
             static_cast<std::streamsize>(sealed.size()));
}

// An older folder of 1,000 cards, `megabytes` of them file cards of 1 MB each, made
// once per size and kept for the run. One attachment is in memory at a time.
struct LegacyFolder {
  fs::path path;
  SecretBytes key;
  Json document;
  std::vector<std::string> fileIDs;
};

std::map<int, LegacyFolder>& madeFolders() {
  static std::map<int, LegacyFolder> made;
  return made;
}

const LegacyFolder& legacyFolder(int megabytes) {
  auto& made = madeFolders();
  if (auto found = made.find(megabytes); found != made.end())
    return found->second;
  LegacyFolder folder{benchFolder(), randomKey(), Vault::defaultState(), {}};
  fs::create_directories(folder.path);
  Json& items = folder.document["privateContent"]["items"];
  Bytes content(kAttachmentBytes);
  for (int i = 0; i < kCards; ++i) {
    Json card = bench::cardAt(i, static_cast<char>('a' + i % 26));
    if (i < megabytes) {
      const std::string fileID = makeUuid();
      card["type"] = "file";
      card["value"] = "file-" + std::to_string(i) + ".bin";
      card["fileID"] = fileID;
      std::fill(content.begin(), content.end(), static_cast<std::uint8_t>(i));
      writeSealed(folder.path / (fileID + ".file"), folder.key, content);
      folder.fileIDs.push_back(fileID);
    }
    items.push_back(std::move(card));
  }
  writeSealed(folder.path / "state.vault", folder.key, asBytes(toJsonText(folder.document)));
  return made.emplace(megabytes, std::move(folder)).first->second;
}

void importOnce(const LegacyFolder& legacy, const fs::path& storage) {
  Vault vault(storage, randomKey());
  CardStore store(vault, Vault::defaultState());
  OneKey keychain(legacy.key);
  LegacyImporter importer(store, keychain);
  importer.read(legacy.path);
  importer.write();
}

void LegacyImport(benchmark::State& state) {
  const LegacyFolder& legacy = legacyFolder(static_cast<int>(state.range(0)));
  const fs::path storage = benchFolder();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(storage);
    state.ResumeTiming();
    importOnce(legacy, storage);
  }
  fs::remove_all(storage);
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1'000'000);
}

// What the import writes, without reading, opening or checking anything: each
// attachment and the document sealed, written, synced and renamed into place.
void BareSealedWrites(benchmark::State& state) {
  const LegacyFolder& legacy = legacyFolder(static_cast<int>(state.range(0)));
  const fs::path storage = benchFolder();
  fs::create_directories(storage);
  const SecretBytes key = randomKey();
  const std::string text = toJsonText(legacy.document);
  Bytes content(kAttachmentBytes);
  auto bare = [&](std::span<const std::uint8_t> plain, const std::string& name) {
    const Bytes sealed = sealCombined(key, plain);
    const fs::path temp = storage / ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::write(fd, sealed.data(), sealed.size()) != static_cast<ssize_t>(sealed.size()))
      state.SkipWithError("write");
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), (storage / name).c_str());
  };
  for (auto _ : state) {
    for (std::size_t i = 0; i < legacy.fileIDs.size(); ++i) {
      std::fill(content.begin(), content.end(), static_cast<std::uint8_t>(i));
      bare(content, legacy.fileIDs[i] + ".file");
    }
    bare(asBytes(text), "state.vault");
  }
  fs::remove_all(storage);
}

// The growth of the peak resident set while one import runs in a child process.
void LegacyImportPeakMemory(benchmark::State& state) {
  const LegacyFolder& legacy = legacyFolder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const fs::path storage = benchFolder();
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
      return state.SkipWithError("pipe");
    const pid_t child = fork();
    if (child == 0) {
      rusage before{}, after{};
      getrusage(RUSAGE_SELF, &before);
      importOnce(legacy, storage);
      getrusage(RUSAGE_SELF, &after);
      const long growth = after.ru_maxrss - before.ru_maxrss;
      (void)!::write(pipeFds[1], &growth, sizeof growth);
      _exit(0);
    }
    close(pipeFds[1]);
    long growthKiB = -1;
    const bool got = ::read(pipeFds[0], &growthKiB, sizeof growthKiB) == sizeof growthKiB;
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    fs::remove_all(storage);
    if (!got)
      return state.SkipWithError("the child gave no figure");
    state.counters["peakGrowthMiB"] = static_cast<double>(growthKiB) / 1024.0;
  }
}

void atSizes(benchmark::internal::Benchmark* family) {
  for (int megabytes : kMegabytes)
    family->Arg(megabytes);
  family->Unit(benchmark::kMillisecond);
}

BENCHMARK(LegacyImport)->Apply(atSizes);
BENCHMARK(BareSealedWrites)->Apply(atSizes);
BENCHMARK(LegacyImportPeakMemory)->Apply(atSizes)->Iterations(1);

} // namespace
} // namespace zindle

int main(int argc, char** argv) {
  zindle::bench::RatioReporter reporter;
  for (int megabytes : zindle::kMegabytes)
    reporter.compare("LegacyImport/" + std::to_string(megabytes),
                     "BareSealedWrites/" + std::to_string(megabytes));
  const int status = zindle::bench::runWithRatios(argc, argv, reporter);
  for (const auto& [megabytes, folder] : zindle::madeFolders())
    std::filesystem::remove_all(folder.path);
  return status;
}
