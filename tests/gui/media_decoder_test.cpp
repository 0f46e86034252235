// Previews decided over the real decoders (poppler and gdk-pixbuf) on fixtures made
// here: the limits of size, pixels and text, the PDF header and an encrypted PDF,
// and a crafted header that claims a huge image and gets no pixels made.
#include "platform/linux/media_decoder_linux.h"
#include "support/media_fixtures.h"
#include "windows/attachment_preview.h"

#include <gtest/gtest.h>

namespace zindle::media_decoder_test {
namespace {

using test::Bytes;

// Checks previews at two levels. The preview helper runs the whole decision over a real decoder
// and folds it into one comparable value, either the kind of content shown or the text of the
// failure. Where that value hides too much, such as the size read from a header or whether a pixel
// buffer was made, the tests ask the decoder directly.
struct Outcome {
  std::optional<PreviewContent::Kind> kind;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

// Uses a fresh decoder for each call, so no state carries over. Only Failure becomes an outcome;
// another exception would escape and fail the test.
Outcome preview(const Bytes& data, const std::string& name) {
  MediaDecoderLinux decoder;
  try {
    return {AttachmentPreview::view(data, name, decoder)->kind, {}};
  } catch (const Failure& failure) {
    return {std::nullopt, failure.description()};
  }
}

const Outcome kUnsupported{std::nullopt, AttachmentPreview::unsupportedText};
const Outcome kTooLarge{std::nullopt, AttachmentPreview::tooLargeText};

// Fills with spaces, which are valid text, so padding an empty buffer yields a readable text of an
// exact size.
Bytes padded(Bytes bytes, std::size_t size) {
  bytes.resize(size, ' ');
  return bytes;
}

TEST(MediaDecoderTest, Documents) {
  using Kind = PreviewContent::Kind;
  const Bytes pdf = test::makePdf("Hello PDF", 3);
  MediaDecoderLinux decoder;
  const auto document = decoder.openDocument(pdf);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->pageCount(), 3);
  EXPECT_NE(popplerDocumentOf(document.get()), nullptr);

  // The upper-case extension is deliberate: the name is matched without regard to case.
  EXPECT_EQ(preview(pdf, "report.PDF"), (Outcome{Kind::document, {}}));
  EXPECT_EQ(preview(pdf, "report.txt"), kUnsupported) << "a PDF is no valid text";
  Bytes headless = pdf;
  // Drops exactly the five bytes of "%PDF-" and leaves the rest of the document intact.
  headless.erase(headless.begin(), headless.begin() + 5);
  EXPECT_EQ(preview(headless, "report.pdf"), kUnsupported) << "no %PDF- header";
  EXPECT_EQ(decoder.openDocument(test::makeEncryptedPdf()), nullptr);
  EXPECT_EQ(preview(test::makeEncryptedPdf(), "locked.pdf"), kUnsupported);
  // The byte limit comes before anything is looked at.
  EXPECT_EQ(preview(padded(pdf, 20'000'000), "big.pdf"), (Outcome{Kind::document, {}}));
  // One byte over the limit changes the answer from a document to the too-large text, not the
  // unsupported one.
  EXPECT_EQ(preview(padded(pdf, 20'000'001), "big.pdf"), kTooLarge);
}

TEST(MediaDecoderTest, ImagesWithinThePixelLimit) {
  MediaDecoderLinux decoder;
  // 8000 * 5000 is exactly 40,000,000 pixels, which is still accepted.
  const Bytes wide = test::makeImage(8000, 5000, "jpeg");
  ImageDecoding decoded = decoder.decodeImage(wide, {});
  ASSERT_EQ(decoded.outcome, ImageDecoding::Outcome::decoded);
  EXPECT_EQ(decoded.width, 8000);
  EXPECT_EQ(decoded.format, "jpeg");
  EXPECT_EQ(decoded.image->width(), 4096) << "shown at most 4096 long";
  // The long side shrinks from 8000 to 4096 and the short one in proportion: 5000 * 4096 / 8000 =
  // 2560. The reported width above stays that of the source.
  EXPECT_EQ(decoded.image->height(), 2560);
  EXPECT_NE(pixbufOf(decoded.image.get()), nullptr);

  struct Case {
    std::uint32_t width;
    std::uint32_t height;
  };
  // 8001 * 5000 = 40,005,000 is just past the limit, while 100000 * 100000 = 10,000,000,000 does
  // not fit in 32 bits, so the product needs a wider type.
  for (const Case c : {Case{8001, 5000}, Case{100000, 100000}}) {
    const ImageDecoding refused = decoder.decodeImage(test::pngHeader(c.width, c.height), {});
    EXPECT_EQ(refused.outcome, ImageDecoding::Outcome::tooManyPixels) << c.width;
    EXPECT_EQ(refused.width, c.width);
    EXPECT_FALSE(refused.pixelsAllocated) << "no buffer for a refused image";
    EXPECT_FALSE(refused.image);
  }
  // The pixel refusal reaches the user as the unsupported text; the too-large text belongs to the
  // byte limit.
  EXPECT_EQ(preview(test::pngHeader(8001, 5000), "huge.png"), kUnsupported);
  // The largest signed 32-bit width. Which refusal it gets is left open; only decoding it or
  // allocating for it would fail.
  const ImageDecoding absurd = decoder.decodeImage(test::pngHeader(0x7fffffff, 2), {});
  EXPECT_NE(absurd.outcome, ImageDecoding::Outcome::decoded);
  EXPECT_FALSE(absurd.pixelsAllocated);
  EXPECT_EQ(preview(test::makeImage(64, 48, "png"), "small.PNG").kind, PreviewContent::Kind::image);
  EXPECT_EQ(preview(test::makeImage(64, 48, "bmp"), "small.bmp").kind, PreviewContent::Kind::image);
}

TEST(MediaDecoderTest, OnlyTheListedImageFormats) {
  MediaDecoderLinux decoder;
  const std::string xpm = "/* XPM */\nstatic char * x[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};\n";
  const ImageDecoding refused = decoder.decodeImage(Bytes(xpm.begin(), xpm.end()), {});
  EXPECT_EQ(refused.outcome, ImageDecoding::Outcome::unsupportedFormat);
  EXPECT_FALSE(refused.pixelsAllocated) << "no loader ever saw it";
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>";
  // The name says PNG but the bytes are SVG, so the content has to decide, not the extension.
  EXPECT_EQ(preview(Bytes(svg.begin(), svg.end()), "drawing.png"), kUnsupported);
  EXPECT_EQ(preview(Bytes(xpm.begin(), xpm.end()), "fake.png"), kUnsupported);
  EXPECT_EQ(decoder.decodeImage(Bytes{}, {}).outcome, ImageDecoding::Outcome::unreadable);
}

TEST(MediaDecoderTest, Texts) {
  using Kind = PreviewContent::Kind;
  EXPECT_EQ(preview(padded({}, 2'000'000), "a.txt"), (Outcome{Kind::text, {}}));
  // Text has its own lower limit, and passing it gives the unsupported text, unlike the
  // 20,000,000-byte limit.
  EXPECT_EQ(preview(padded({}, 2'000'001), "a.txt"), kUnsupported);
  // 0xc3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte, so the text is
  // invalid.
  EXPECT_EQ(preview(Bytes{0xc3, 0x28}, "a.md"), kUnsupported);
  EXPECT_EQ(preview(Bytes{}, "empty.json"), (Outcome{Kind::text, {}}));
}

} // namespace
} // namespace zindle::media_decoder_test
