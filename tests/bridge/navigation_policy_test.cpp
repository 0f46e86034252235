/*
 * Calls decideNavigation and newWindowLink directly, without a web view, and round-trips paths
 * through the file URL helpers. The tables fix one rule: the view loads only files below the
 * resources folder, a clicked http or https link is cancelled there but handed out to be opened
 * elsewhere, and anything else is cancelled with nothing opened. A request for a new window can at
 * most hand out a clicked web link.
 */
#include "bridge/navigation_policy.h"

#include "base/file_url.h"

#include <gtest/gtest.h>

namespace zindle::navigation_policy_test {
namespace {

const std::filesystem::path kResources = "/opt/zindle/share/zindle";

TEST(NavigationPolicy, OnlyFilesInsideTheResourcesLoad) {
  struct Case {
    std::optional<std::string> url;
    NavigationType type;
    NavigationPolicy policy;
    // The address to open outside the view, if any. It comes together with cancel: a clicked web
    // link leaves the page where it is.
    std::optional<std::string> opened;
  };
  using enum NavigationType;
  const auto allow = NavigationPolicy::allow;
  const auto cancel = NavigationPolicy::cancel;
  const std::string root = "file:///opt/zindle/share/zindle";
  // Paths are judged after percent-decoding: %69ndex.html is index.html and loads, while %2e%2e
  // and ..%2F count as dot segments and are refused. So are a plain ./, a NUL from %00 and the
  // malformed %zz. The folder itself does not load, and a neighbour such as zindle-other is not
  // inside merely because its name starts alike.
  const std::vector<Case> cases = {
      {root + "/web/index.html", other, allow, std::nullopt},
      {root + "/web/index.html#settings", other, allow, std::nullopt},
      {root + "/themes/mono/orb.png", linkActivated, allow, std::nullopt},
      {"file://localhost/opt/zindle/share/zindle/web/index.html", other, allow, std::nullopt},
      {"FILE:///opt/zindle/share/zindle/web/%69ndex.html", other, allow, std::nullopt},
      {root, other, cancel, std::nullopt},
      {root + "/", other, cancel, std::nullopt},
      {root + "-other/web/index.html", other, cancel, std::nullopt},
      {"file:///opt/zindle/share", other, cancel, std::nullopt},
      {root + "/web/../../../../etc/passwd", other, cancel, std::nullopt},
      {root + "/web/..%2F..%2F..%2Fetc/passwd", other, cancel, std::nullopt},
      {root + "/web/%2e%2e/%2E%2E/secret", other, cancel, std::nullopt},
      {root + "/web/./index.html", other, cancel, std::nullopt},
      {root + "/web/%00index.html", other, cancel, std::nullopt},
      {root + "/web/%zzindex.html", other, cancel, std::nullopt},
      {"file://otherhost/opt/zindle/share/zindle/web/index.html", other, cancel, std::nullopt},
      {"https://example.com/", other, cancel, std::nullopt},
      {"https://example.com/", linkActivated, cancel, "https://example.com/"},
      {"http://example.com/a?b#c", linkActivated, cancel, "http://example.com/a?b#c"},
      {"HTTPS://example.com/", linkActivated, cancel, std::nullopt},
      {"mailto:someone@example.com", linkActivated, cancel, std::nullopt},
      {"data:text/html,<p>x</p>", other, cancel, std::nullopt},
      {"about:blank", other, cancel, std::nullopt},
      {"blob:file:///x", other, cancel, std::nullopt},
      {std::nullopt, linkActivated, cancel, std::nullopt},
  };
  for (const Case& c : cases) {
    const NavigationDecision decision = decideNavigation({c.url, c.type}, kResources);
    const std::string name = c.url.value_or("(no URL)");
    EXPECT_EQ(decision.policy, c.policy) << name;
    // A link is handed out whole, query and fragment included. A scheme in capitals is not handed
    // out, though FILE: does load.
    EXPECT_EQ(decision.openExternally, c.opened) << name;
  }
}

TEST(NavigationPolicy, NewWindowsOpenOnlyClickedWebLinksExternally) {
  using enum NavigationType;
  EXPECT_EQ(newWindowLink({"https://example.com/x", linkActivated}), "https://example.com/x");
  EXPECT_EQ(newWindowLink({"http://example.com/", linkActivated}), "http://example.com/");
  // The same address without a click opens nothing.
  EXPECT_FALSE(newWindowLink({"https://example.com/", other}));
  EXPECT_FALSE(newWindowLink({"mailto:a@example.com", linkActivated}));
  // Even a file the view itself may load is not handed out.
  EXPECT_FALSE(newWindowLink({"file:///opt/zindle/share/zindle/web/index.html", linkActivated}));
  EXPECT_FALSE(newWindowLink({std::nullopt, linkActivated}));
}

TEST(FileUrl, RoundTripsPathsWithAnyBytes) {
  // Characters with a meaning in URLs must be escaped on the way out: in the second path a bare
  // %41 would come back as A, and a bare # or ? would cut the path short and set one of the flags
  // checked below.
  for (const std::string path : {"/a/b c/인덱스.html", "/x/%41#?/y", "/"}) {
    const auto url = parseFileUrl(fileUrlOf(path));
    ASSERT_TRUE(url) << path;
    EXPECT_EQ(url->path, path);
    EXPECT_FALSE(url->hasQuery || url->hasFragment);
  }
}

} // namespace
} // namespace zindle::navigation_policy_test
