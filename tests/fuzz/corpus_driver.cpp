// The fuzz targets' main where libFuzzer is not linked: all targets are one program,
// and `zindle_fuzz_replay <target> <file or folder>...` feeds every file named, and
// every file inside each folder named, to that target once, in name order. A crash or
// sanitizer report fails the run as it would under the fuzzer. Options meant for
// libFuzzer ("-runs=0") are passed over, so both builds take the same inputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Each target's LLVMFuzzerTestOneInput, renamed zindle_fuzz_<target> by the build.
#define ZINDLE_FUZZ_TARGET(name)                                                                   \
  extern "C" int zindle_fuzz_##name(const std::uint8_t* data, std::size_t size);
#include "fuzz_targets.inc"
#undef ZINDLE_FUZZ_TARGET

namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  int (*run)(const std::uint8_t* data, std::size_t size);
};

constexpr Target kTargets[] = {
#define ZINDLE_FUZZ_TARGET(name) {#name, &zindle_fuzz_##name},
#include "fuzz_targets.inc"
#undef ZINDLE_FUZZ_TARGET
};

std::vector<fs::path> inputsOf(const fs::path& path) {
  if (!fs::is_directory(path))
    return {path};
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    if (entry.is_regular_file())
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

} // namespace

int main(int argc, char** argv) {
  const Target* target = nullptr;
  for (const Target& candidate : kTargets) {
    if (argc > 1 && std::strcmp(argv[1], candidate.name) == 0)
      target = &candidate;
  }
  if (!target) {
    std::fprintf(stderr, "usage: %s TARGET FILE_OR_FOLDER...; the targets:", argv[0]);
    for (const Target& candidate : kTargets)
      std::fprintf(stderr, " %s", candidate.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  std::size_t ran = 0;
  for (int i = 2; i < argc; ++i) {
    if (argv[i][0] == '-')
      continue;
    if (!fs::exists(argv[i])) {
      std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
      return 2;
    }
    for (const fs::path& file : inputsOf(argv[i])) {
      std::ifstream in(file, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
        return 2;
      }
      std::fprintf(stderr, "running %s (%zu bytes)\n", file.c_str(), bytes.size());
      // The copy has exactly the input's size, so that ASan sees a read past its end.
      std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
      target->run(data.data(), data.size());
      ++ran;
    }
  }
  if (ran == 0) {
    std::fprintf(stderr, "no inputs\n");
    return 2;
  }
  std::fprintf(stderr, "%zu inputs ran\n", ran);
  return 0;
}
