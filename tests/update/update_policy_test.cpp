/*
 * Checks the rules that decide which update is offered and where it may be downloaded from. One
 * part feeds addresses to ZindleUpdatePolicy, with the host passed in by the caller; the other
 * parses build numbers, compares them and picks the newest item of a feed. Most tests are tables
 * in which a row differs from an acceptable value in one respect, so a failing row points at the
 * rule that changed.
 */
#include "update/appcast.h"
#include "update/update_policy.h"

#include <gtest/gtest.h>

namespace zindle::update_policy_test {
namespace {

constexpr const char* kHost = "updates.vormex.cloud";

TEST(UpdatePolicy, TheFeedLiesOnTheUpdateHost) {
  EXPECT_EQ(ZindleUpdatePolicy::feedURL(kHost),
            "https://updates.vormex.cloud/downloads/zindle/appcast.xml");
}

// The address has to match literally: another letter case in scheme or host, a trailing dot on the
// host, user information, or even an empty query, fragment or port is refused. Spelling out port
// 443 is accepted, as it is the default for https.
TEST(UpdatePolicy, OnlyArchivesDirectlyInTheDownloadFolderOfTheExactHostAreAccepted) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const std::string base = "https://updates.vormex.cloud";
  // Escapes in the file name are judged by what they decode to. `2%2E0` becomes `2.0` and passes,
  // while `%2E%2E` becomes `..` and `%2F` a slash, and both are refused. `%252F` decodes to `%2F`,
  // which still holds a percent sign, and is refused like `%25`.
  const Case cases[] = {
      {"https://updates.vormex.cloud/downloads/zindle/Zindle-2.0-notarized.zip", true},
      {"https://updates.vormex.cloud:443/downloads/zindle/Zindle-2.0-notarized.zip", true},
      {"https://updates.vormex.cloud:8443/downloads/zindle/Zindle-2.0-notarized.zip", false},
      {"https://updates.vormex.cloud:/downloads/zindle/Zindle-2.0-notarized.zip", false},
      {"https://updates.vormex.cloud/downloads/zindle/Zindle-2.0-notarized.zip?", false},
      {"https://updates.vormex.cloud/downloads/zindle/Zindle-2.0-notarized.zip?a=1", false},
      {"https://updates.vormex.cloud/downloads/zindle/Zindle-2.0-notarized.zip#", false},
      {"https://me@updates.vormex.cloud/downloads/zindle/Zindle-2.0-notarized.zip", false},
      {"https://@updates.vormex.cloud/downloads/zindle/Zindle-2.0-notarized.zip", false},
      {"https://:secret@updates.vormex.cloud/downloads/zindle/Zindle-2.0-notarized.zip", false},
      {"http://updates.vormex.cloud/downloads/zindle/Zindle-2.0-notarized.zip", false},
      {"HTTPS://updates.vormex.cloud/downloads/zindle/Zindle-2.0-notarized.zip", false},
      {"https://Updates.vormex.cloud/downloads/zindle/Zindle-2.0-notarized.zip", false},
      {"https://updates.vormex.cloud./downloads/zindle/Zindle-2.0-notarized.zip", false},
      {"https://evil.example/downloads/zindle/Zindle-2.0-notarized.zip", false},
      {"https://updates.vormex.cloud/downloads/zindle/old/Zindle-2.0-notarized.zip", false},
      {"https://updates.vormex.cloud/downloads/zindle/Zindle-x/Zindle-2.0-notarized.zip", false},
      {"https://updates.vormex.cloud/downloads/zindle/Zindle-x%2FZindle-2.0-notarized.zip", false},
      {"https://updates.vormex.cloud/downloads/zindle/Zindle-2.0%252F-notarized.zip", false},
      {"https://updates.vormex.cloud/downloads/zindle/Zindle-..-notarized.zip", false},
      {"https://updates.vormex.cloud/downloads/zindle/Zindle-%2E%2E-notarized.zip", false},
      {"https://updates.vormex.cloud/downloads/zindle/Zindle-2%2E0-notarized.zip", true},
      {"https://updates.vormex.cloud/downloads/zindle/Zindle-2%25-notarized.zip", false},
      {"https://updates.vormex.cloud/downloads/zindle/Zindle-%FF-notarized.zip", false},
      {"https://updates.vormex.cloud/downloads/zindle/Zindle-%00-notarized.zip", false},
      {"https://updates.vormex.cloud/downloads/zindle/Zindle-%zz-notarized.zip", false},
      {"https://updates.vormex.cloud/downloads/zindle/Zindle-2.0.zip", false},
      {"https://updates.vormex.cloud/downloads/zindle/Other-2.0-notarized.zip", false},
      {"https://updates.vormex.cloud/downloads/Zindle-2.0-notarized.zip", false},
      {"https://updates.vormex.cloud/downloads/zindle/Zindle-2.0 -notarized.zip", false},
      {"https://updates.vormex.cloud\\downloads/zindle/Zindle-2.0-notarized.zip", false},
      {"//updates.vormex.cloud/downloads/zindle/Zindle-2.0-notarized.zip", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(ZindleUpdatePolicy::acceptsDownload(std::string(c.url), kHost), c.accepted);
  }
  EXPECT_FALSE(ZindleUpdatePolicy::acceptsDownload(std::nullopt, kHost)) << "no URL";
  // The first row is accepted with kHost, so here the empty host alone causes the refusal.
  EXPECT_FALSE(ZindleUpdatePolicy::acceptsDownload(std::string(cases[0].url), ""))
      << "a build without a host accepts nothing";
}

TEST(UpdateVersions, BuildsCompareAsDottedDecimals) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Components compare as numbers, so 1.2 comes before 1.10 because 2 is less than 10, and 007
  // equals 7. A missing component counts as zero: 1.0 equals 1, while 2.0.1 is above 2.0.
  const Case cases[] = {
      {"1", "1", 0},       {"1", "2", -1},      {"10", "9", 1},  {"1.0", "1", 0},
      {"1.2", "1.10", -1}, {"2.0.1", "2.0", 1}, {"007", "7", 0}, {"1.999999999", "2", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const auto a = parseBuild(c.a);
    const auto b = parseBuild(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(compareBuilds(*a, *b), c.order);
    // Swapping the operands must turn the sign round; equal builds stay at 0.
    EXPECT_EQ(compareBuilds(*b, *a), -c.order);
  }
  // A component of ten digits is refused, while the nine digits of 1.999999999 above still parse.
  // Signs, blanks and empty components are refused too, not skipped.
  for (const char* malformed :
       {"", "1.", ".1", "1..2", "1a", "-1", "+1", " 1", "1 ", "1,2", "1234567890", "v2"})
    EXPECT_FALSE(parseBuild(malformed)) << malformed;
}

TEST(UpdateVersions, TheHighestNewerWellFormedItemWins) {
  const auto item = [](std::string build, bool enclosure = true) {
    AppcastItem entry;
    entry.build = std::move(build);
    entry.shortVersion = "v" + entry.build;
    entry.hasEnclosure = enclosure;
    return entry;
  };
  // Against build 10, 5 and 9 are too old, 12.x does not parse and 30 has no enclosure. That
  // leaves 12 and 11, and 12 wins although it is neither first nor last.
  const std::vector<AppcastItem> items = {item("5"),         item("12"), item("12.x"),
                                          item("30", false), item("11"), item("9")};
  const auto newest = newestUpdate(items, "10");
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->build, "12");
  // An equal build is not an update, and the 30 without an enclosure does not step in either.
  EXPECT_FALSE(newestUpdate(items, "12")) << "nothing newer";
  EXPECT_FALSE(newestUpdate({item("bad"), item("3", false)}, "1"));
}

} // namespace
} // namespace zindle::update_policy_test
