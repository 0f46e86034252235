// The update feed as a server sends it, read as an update check reads it: the
// items, the newest update among them and what its enclosure promises.
#include "fuzz_input.h"
#include "platform/linux/gmarkup_appcast_parser.h"
#include "update/appcast.h"
#include "update/verified_download.h"

using namespace zindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const GMarkupAppcastParser parser;
  const auto items = parser.parse(fuzz::textOf(data, size));
  if (!items)
    return 0;
  for (const AppcastItem& item : *items) {
    (void)parseBuild(item.build);
    (void)ArchiveExpectation::of(item);
  }
  (void)newestUpdate(*items, "1");
  return 0;
}
