// The update feed reader over hostile and large feeds. A feed nested N elements
// deep inside an item is refused once it passes the depth bound, so its cost stays
// flat however deep it goes (up to the 1 MiB a feed may have); a well-formed feed
// of N items nested just under the bound costs time linear in N.
#include "platform/linux/gmarkup_appcast_parser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace zindle {
namespace {

const std::string kHead = "<?xml version=\"1.0\"?><rss version=\"2.0\" "
                          "xmlns:zindle=\"https://vormex.cloud/xml-namespaces/zindle\"><channel>";
const std::string kTail = "</channel></rss>";

std::string nested(std::size_t depth) {
  std::string text;
  text.reserve(7 * depth);
  for (std::size_t i = 0; i < depth; ++i)
    text += "<a>";
  for (std::size_t i = 0; i < depth; ++i)
    text += "</a>";
  return text;
}

void HostileNesting(benchmark::State& state) {
  const auto depth = static_cast<std::size_t>(state.range(0));
  const std::string feed = kHead + "<item>" + nested(depth) + "</item>" + kTail;
  const GMarkupAppcastParser parser;
  for (auto _ : state) {
    const auto items = parser.parse(feed);
    if (items.has_value() != (depth + 3 <= kMaximumFeedDepth))
      state.SkipWithError("refused on the wrong side of the depth bound");
    benchmark::DoNotOptimize(items);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(feed.size()));
}

void ItemsNestedUnderTheBound(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string item = "<item><zindle:version>200</zindle:version>" +
                           nested(kMaximumFeedDepth - 4) +
                           "<enclosure url=\"https://updates.zindle.test/downloads/zindle/"
                           "Zindle-2.0-notarized.zip\" length=\"1\"/></item>";
  std::string feed = kHead;
  for (std::size_t i = 0; i < count; ++i)
    feed += item;
  feed += kTail;
  const GMarkupAppcastParser parser;
  for (auto _ : state) {
    const auto items = parser.parse(feed);
    if (!items || items->size() != count)
      state.SkipWithError("a well-formed feed was refused");
    benchmark::DoNotOptimize(items);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(feed.size()));
}

// 340,000 levels is about what fits under the feed's 1 MiB cap.
BENCHMARK(HostileNesting)
    ->Arg(8)
    ->Arg(29)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(340000)
    ->Complexity(benchmark::o1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ItemsNestedUnderTheBound)
    ->RangeMultiplier(4)
    ->Range(16, 4096)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zindle

BENCHMARK_MAIN();
