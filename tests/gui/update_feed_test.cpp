// The update feed as GMarkup reads it, and a server whose certificate nothing
// trusts (in this binary: TLS sessions are resumed per process, so the trusted
// server of the other update tests must not have been met here).
#include "platform/linux/gmarkup_appcast_parser.h"
#include "support/gui_loop.h"
#include "update_server.h"

#include <gtest/gtest.h>

namespace zindle::update_feed_test {
namespace {

// The cases below cut and patch this text by searching for `<enclosure`, `</item>` and `>200<`,
// and by dropping the six characters of `<item>` from its front, so it must keep starting with
// that bare tag.
const std::string kItem =
    "<item><title>Zindle 2.0</title><zindle:version>200</zindle:version>"
    "<zindle:shortVersionString>2.0</zindle:shortVersionString>"
    "<zindle:installationType>application</zindle:installationType>"
    "<enclosure url=\"https://updates.zindle.test/downloads/zindle/Zindle-2.0-notarized.zip\" "
    "length=\"1234\" type=\"application/octet-stream\" zindle:sha256=\"ab\" "
    "zindle:signature=\"c2ln\"/></item>";

// The XML declaration and its line break take 38 + 1 = 39 characters, the number the DOCTYPE case
// drops to put its own prologue first; the two must change together.
std::string feed(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
         "xmlns:zindle=\"https://vormex.cloud/xml-namespaces/zindle\"><channel><title>Zindle</"
         "title>" +
         items + "</channel></rss>";
}

TEST(UpdateFeed, ItemsAreReadAsWrittenAndMalformedFeedsAreRefused) {
  const GMarkupAppcastParser parser;
  const auto good = parser.parse(feed(kItem));
  ASSERT_TRUE(good);
  ASSERT_EQ(good->size(), 1u);
  const AppcastItem& item = good->front();
  EXPECT_EQ(item.build, "200");
  EXPECT_EQ(item.shortVersion, "2.0");
  EXPECT_EQ(item.installationType, "application");
  EXPECT_TRUE(item.hasEnclosure);
  EXPECT_EQ(item.url, "https://updates.zindle.test/downloads/zindle/Zindle-2.0-notarized.zip");
  EXPECT_EQ(item.length, "1234");
  EXPECT_EQ(item.type, "application/octet-stream");
  EXPECT_EQ(item.sha256, "ab");
  EXPECT_EQ(item.signature, "c2ln");

  struct Case {
    const char* name;
    std::string xml;
    // For a feed that is read, the item count; the enclosure flag below is compared with the first
    // item alone.
    std::optional<std::size_t> items; // nothing: refused
    bool enclosure = true;
  };
  std::string noEnclosure = kItem;
  // Both positions are looked up before the erase, so the length runs from the enclosure tag up to
  // the item's closing tag, which stays and keeps the XML well formed.
  noEnclosure.erase(noEnclosure.find("<enclosure"),
                    noEnclosure.find("</item>") - noEnclosure.find("<enclosure"));
  std::string badVersion = kItem;
  badVersion.replace(badVersion.find(">200<"), 5, ">2.x<");
  // Two items make the midpoint fall inside the first one's enclosure tag, so the half that is
  // parsed holds no complete item.
  const std::string truncated = feed(kItem + kItem);
  // rss, channel and item are the first three levels.
  const auto nestedInItem = [](std::size_t levels) {
    std::string open, close;
    for (std::size_t i = 0; i < levels; ++i) {
      open += "<a>";
      close += "</a>";
    }
    // The chain goes in ahead of the item's real children, and substr(6) drops their `<item>`
    // because one is already open. With n levels the deepest `<a>` lies at 3 + n, so n =
    // kMaximumFeedDepth - 3 lands exactly on the bound.
    return feed("<item>" + open + close + kItem.substr(6));
  };
  const Case cases[] = {
      {"several items", feed(kItem + kItem + kItem), 3},
      {"no enclosure", feed(noEnclosure), 1, false},
      {"a bad version (read; the engine skips it)", feed(badVersion), 1},
      {"escaped text", feed("<item><zindle:version>1&#46;2</zindle:version></item>"), 1, false},
      {"a DOCTYPE",
       "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x \"y\">]>" + feed(kItem).substr(39),
       std::nullopt},
      {"an unknown entity", feed("<item><title>&x;</title></item>"), std::nullopt},
      {"truncated", truncated.substr(0, truncated.size() / 2), std::nullopt},
      {"not a feed", "<html><item/></html>", std::nullopt},
      {"empty", "", std::nullopt},
      {"nested to the bound", nestedInItem(kMaximumFeedDepth - 3), 1},
      {"nested one past the bound", nestedInItem(kMaximumFeedDepth - 2), std::nullopt},
      {"nested 340,000 deep, under 1 MiB", nestedInItem(340000), std::nullopt},
      {"an enclosure nested in an item's child is not the item's",
       feed("<item><x><enclosure url=\"u\"/></x></item>"), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = parser.parse(c.xml);
    ASSERT_EQ(read.has_value(), c.items.has_value());
    // A refused feed has nothing to dereference, and the check above has already shown that
    // refusal was expected.
    if (!read)
      continue;
    ASSERT_EQ(read->size(), *c.items);
    EXPECT_EQ(read->front().hasEnclosure, c.enclosure);
  }
  // The table only counts items, so the decoded text is checked here: `&#46;` is a full stop, and
  // 1&#46;2 has to come out as one string, 1.2.
  EXPECT_EQ(
      parser.parse(feed("<item><zindle:version>1&#46;2</zindle:version></item>"))->front().build,
      "1.2");
}

TEST(UpdateFeed, AServerNobodyTrustsIsNeverRead) {
  test::useTestResolver();
  test::TempDir certificates;
  test::makeCertificate(certificates.path(), test::kUpdateHost);
  test::UpdateServer server(certificates.path());
  server.routes["/downloads/zindle/appcast.xml"] = {200, "application/rss+xml", feed(kItem), "",
                                                    false};
  // The system's trusted certificates only.
  SoupHttpClient client(
      SoupHttpClient::Options{.userAgent = "Zindle/1.0.0", .remote = server.remote()});
  // The outer optional tells whether the request ended at all, the inner one whether it ended with
  // an error. An ending without an error would still set the outer one, and so stop the wait
  // below.
  std::optional<std::optional<std::string>> finished;
  bool responded = false;
  auto request = client.get(
      std::string("https://") + test::kUpdateHost + "/downloads/zindle/appcast.xml",
      {[&](const HttpResponse&) { return responded = true; }, [](std::string_view) { return true; },
       [&](std::optional<std::string> error) { finished = error; }});
  // Stops the test on a timeout, since the next line reaches through the outer optional.
  ASSERT_TRUE(test::spinUntil([&] { return finished.has_value(); }));
  EXPECT_TRUE(finished->has_value()) << "the request failed";
  // The certificate is refused during the TLS handshake, before any HTTP response, so the response
  // callback must not have run.
  EXPECT_FALSE(responded);
}

} // namespace
} // namespace zindle::update_feed_test
