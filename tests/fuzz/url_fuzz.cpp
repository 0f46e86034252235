// URLs from the page and its navigations: the strict splitter, escapes, file URLs
// and the navigation policy over one made-up resources folder.
#include "base/file_url.h"
#include "base/url.h"
#include "bridge/navigation_policy.h"
#include "bridge/page_location.h"
#include "fuzz_input.h"

#include <cstdlib>

using namespace zindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(fuzz::textOf(data, size));
  if (const auto parts = splitUrl(url)) {
    // Parts are kept as written, so none can hold more than the whole.
    if (parts->scheme.empty() || parts->host.size() > url.size())
      std::abort();
  }
  (void)percentDecode(url);
  (void)urlScheme(url);
  if (const auto file = parseFileUrl(url)) {
    if (!file->path.is_absolute())
      std::abort();
    (void)fileUrlOf(file->path);
  }
  const std::filesystem::path resources = "/opt/zindle/share/zindle";
  (void)isExpectedPage(url, resources / "web/index.html");
  for (const NavigationType type : {NavigationType::linkActivated, NavigationType::other}) {
    NavigationAction action;
    action.url = url;
    action.type = type;
    (void)decideNavigation(action, resources);
    (void)newWindowLink(action);
  }
  return 0;
}
