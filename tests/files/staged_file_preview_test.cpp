/*
 * Checks that staged files become PNG data URLs only when name, content and size pass, using a
 * fake decoder in place of real PDF and image decoding. Its files are short texts that state their
 * own dimensions, so the expected thumbnail size can be read back from the PNG text. Each test
 * that decodes makes its own decoder, whose counters then show whether images and documents were
 * released and pixels wiped.
 */
#include "files/staged_file_preview.h"

#include "base/base64.h"
#include "support/fake_media_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zindle::staged_file_preview_test {
namespace {

using StagedFilePreview::Size;
using test::FakeMediaDecoder;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// The fake's PNG text behind a data URL.
std::optional<std::string> pngOf(FakeMediaDecoder& decoder, const std::string& content,
                                 const std::string& name) {
  const std::optional<std::string> url =
      StagedFilePreview::pngDataURL(bytesOf(content), name, decoder);
  if (!url)
    return std::nullopt;
  EXPECT_TRUE(url->starts_with("data:image/png;base64,")) << *url;
  const auto png = base64Decode(url->substr(std::string("data:image/png;base64,").size()));
  EXPECT_TRUE(png.has_value());
  return std::string(png->begin(), png->end());
}

// The longer side becomes 320 and the other follows: 612 * 320 / 792 is 247.27, so 247. Small
// pages are enlarged, and a side that would round to 0 stays 1, as 10000 to 320 would leave 0.032.
TEST(StagedFilePreview, ScalesPagesToALongerSideOf320) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double width, height;
    std::optional<Size> expected;
  } cases[] = {
      {612, 792, Size{247, 320}}, {792, 612, Size{320, 247}}, {100, 50, Size{320, 160}},
      {1, 10000, Size{1, 320}},   {320, 320, Size{320, 320}}, {0, 792, std::nullopt},
      {-612, 792, std::nullopt},  {inf, 792, std::nullopt},   {NAN, 792, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StagedFilePreview::pageThumbnailSize(c.width, c.height), c.expected)
        << c.width << "x" << c.height;
}

TEST(StagedFilePreview, ThumbnailsOnlyPdfsAndImagesThatPassTheirChecks) {
  FakeMediaDecoder decoder;
  // Extensions match in either case, but the content must agree with them. Images shrink
  // (8000x5000 divided by 25 is 320x200) yet are not enlarged as pages are: 200x100 stays as it
  // is.
  const struct {
    std::string content, name;
    std::optional<std::string> png;
  } cases[] = {
      {"%PDF-1.4 /Page 612x792", "report.PDF", "FAKEPNG 247x320"},
      {"%PDF-1.4 /Page 100x50", "folder/small.pdf", "FAKEPNG 320x160"},
      {"%PDF-1.4 /Encrypt", "locked.pdf", std::nullopt},
      {"FAKEIMG 10x10 png", "image.pdf", std::nullopt}, // named pdf, not a PDF
      {"%PDF-1.4", "document.txt", std::nullopt},
      {"%PDF-1.4", "no-extension", std::nullopt},
      {"", "empty.png", std::nullopt},
      {"FAKEIMG 8000x5000 png", "photo.PNG", "FAKEPNG 320x200"},
      {"FAKEIMG 8001x5000 png", "photo.png", std::nullopt},
      {"FAKEIMG 200x100 jpeg", "photo.jpg", "FAKEPNG 200x100"},
      {"FAKEIMG 200x100 png", ".png", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pngOf(decoder, c.content, c.name), c.png) << c.name;
  // One decoder served all the cases, so these totals cover the refused files too.
  EXPECT_EQ(decoder.counts->imagesAlive, 0);
  EXPECT_EQ(decoder.counts->documentsOpen, 0);
}

TEST(StagedFilePreview, RefusesAnOversizedPngAndWipesThePixels) {
  FakeMediaDecoder decoder;
  // The fake's text is 13 bytes, so this padding makes a PNG of exactly the maximum size; one more
  // byte is refused.
  decoder.pngPadding = StagedFilePreview::maximumPNGBytes - std::string("FAKEPNG 10x10").size();
  EXPECT_TRUE(pngOf(decoder, "FAKEIMG 10x10 png", "a.png").has_value());
  ++decoder.pngPadding;
  EXPECT_EQ(pngOf(decoder, "FAKEIMG 10x10 png", "a.png"), std::nullopt);
  // One wipe for the accepted image and one for the refused.
  EXPECT_EQ(decoder.counts->imagesWiped, 2);

  std::vector<std::uint8_t> large(StagedFilePreview::maximumInputBytes + 1, ' ');
  const std::string head = "FAKEIMG 1x1 png";
  std::copy(head.begin(), head.end(), large.begin());
  EXPECT_EQ(StagedFilePreview::pngDataURL(large, "a.png", decoder), std::nullopt);
}

} // namespace
} // namespace zindle::staged_file_preview_test
