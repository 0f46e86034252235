// The choice of a preview over a decoder of made-up formats (the real decoders are
// tested with the desktop tests), and the drop zone's pure parts.
#include "base/failure.h"
#include "support/fake_media_decoder.h"
#include "windows/attachment_drop_zone.h"
#include "windows/attachment_preview.h"

#include <gtest/gtest.h>

namespace zindle::attachment_preview_test {
namespace {

// The size is a minimum, not a cut: a longer text keeps its full length, and a shorter one is
// filled up with 'a'. bytesOf("%PDF-", 20'000'001) therefore gives the five header bytes and then
// 'a' to the end.
std::vector<std::uint8_t> bytesOf(const std::string& text, std::size_t size = 0) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  if (bytes.size() < size)
    bytes.resize(size, 'a');
  return bytes;
}

struct Outcome {
  std::optional<PreviewContent::Kind> kind;
  std::string error;
};

// Folds the two ways a view can end, content or a thrown Failure, into one value, so a table row
// can expect either. Another exception type is not caught here and fails the test.
Outcome preview(const std::vector<std::uint8_t>& data, const std::string& name,
                MediaDecoder& decoder) {
  try {
    return {AttachmentPreview::view(data, name, decoder)->kind, {}};
  } catch (const Failure& failure) {
    return {std::nullopt, failure.description()};
  }
}

TEST(AttachmentPreviewTest, KindByExtensionAndContent) {
  using Kind = PreviewContent::Kind;
  test::FakeMediaDecoder decoder;
  const std::string unsupported = AttachmentPreview::unsupportedText;
  struct Case {
    std::vector<std::uint8_t> data;
    std::string name;
    std::optional<Kind> kind;
    std::string error;
  };
  // Name and content must agree: "hello" as a.pdf and an image named a.zip are both refused, while
  // the case of the extension does not matter. Each limit has a row on either side. 8000x5000 is
  // 40,000,000 pixels and passes, 8001x5000 is 40,005,000 and fails. Text may have 2,000,000
  // bytes. At 20,000,000 bytes a .bin is still only unsupported; one byte more gives the too-large
  // text, even for a .txt or a PDF. A bare ".txt" counts as a name without an extension.
  const Case cases[] = {
      {bytesOf("%PDF-1.4"), "a.pdf", Kind::document, ""},
      {bytesOf("%PDF-1.4"), "A.PDF", Kind::document, ""},
      {bytesOf("hello"), "a.pdf", std::nullopt, unsupported},
      {bytesOf("%PDF-1.4 /Encrypt"), "a.pdf", std::nullopt, unsupported},
      {bytesOf("FAKEIMG 8000x5000 png"), "a.png", Kind::image, ""},
      {bytesOf("FAKEIMG 8001x5000 png"), "a.png", std::nullopt, unsupported},
      {bytesOf("FAKEIMG 10x10 xpm"), "a.png", std::nullopt, unsupported},
      {bytesOf("FAKEIMG 10x10 png"), "a.zip", std::nullopt, unsupported},
      {bytesOf(""), "empty.txt", Kind::text, ""},
      {bytesOf("a,b"), "x.CSV", Kind::text, ""},
      {bytesOf("\xff\xfe"), "bad.txt", std::nullopt, unsupported},
      {bytesOf("", 2'000'000), "big.log", Kind::text, ""},
      {bytesOf("", 2'000'001), "big.log", std::nullopt, unsupported},
      {bytesOf("", 20'000'000), "big.bin", std::nullopt, unsupported},
      {bytesOf("", 20'000'001), "big.txt", std::nullopt, AttachmentPreview::tooLargeText},
      {bytesOf("%PDF-", 20'000'001), "a.pdf", std::nullopt, AttachmentPreview::tooLargeText},
      {bytesOf("text"), "README", std::nullopt, unsupported},
      {bytesOf("text"), ".txt", std::nullopt, unsupported},
  };
  for (const Case& c : cases) {
    const Outcome outcome = preview(c.data, c.name, decoder);
    // Several rows share a name such as a.pdf, so the size is printed too, to help tell them
    // apart.
    EXPECT_EQ(outcome.kind, c.kind) << c.name << " of " << c.data.size();
    EXPECT_EQ(outcome.error, c.error) << c.name << " of " << c.data.size();
  }
}

TEST(AttachmentPreviewTest, TextShowsNulAndClearingWipes) {
  test::FakeMediaDecoder decoder;
  const std::vector<std::uint8_t> data = {'a', 0, 'b'};
  auto text = AttachmentPreview::view(data, "n.txt", decoder);
  // The zero byte becomes U+2400, the visible symbol for NUL, so what follows it is still shown.
  // Three bytes in make five bytes of UTF-8 out: one, three and one.
  EXPECT_EQ(text->text, "a\u2400b");
  AttachmentPreview::clear(*text);
  EXPECT_EQ(text->text, "");

  // 9000x4000 is 36,000,000 pixels, under the pixel bound although wider than 8000, so the image
  // is accepted and scaled down instead of refused.
  auto image = AttachmentPreview::view(bytesOf("FAKEIMG 9000x4000 png"), "i.png", decoder);
  EXPECT_EQ(image->image->width(), 4096) << "shown images are at most 4096 long";
  auto document = AttachmentPreview::view(bytesOf("%PDF-1.7"), "d.pdf", decoder);
  EXPECT_EQ(decoder.counts->documentsOpen, 1);
  // Both previews are still held by the test here, so the counts below depend on clear() itself
  // and not on the destructors.
  image->clear();
  document->clear();
  EXPECT_EQ(decoder.counts->imagesWiped, 1);
  EXPECT_EQ(decoder.counts->imagesAlive, 0);
  EXPECT_EQ(decoder.counts->documentsOpen, 0);
}

TEST(AttachmentDropZoneTest, AcceptsExactlyOneLocalFile) {
  using Zone = NativeAttachmentDropZone;
  // The percent escape is decoded, so the path holds a real space.
  EXPECT_EQ(Zone::acceptedURL({"file:///tmp/a%20b.txt"}), std::filesystem::path("/tmp/a b.txt"));
  EXPECT_EQ(Zone::acceptedURL({"file://localhost/tmp/x"}), std::filesystem::path("/tmp/x"));
  EXPECT_EQ(Zone::acceptedURL({}), std::nullopt);
  // Two files are refused as a whole; the first is not picked out of them.
  EXPECT_EQ(Zone::acceptedURL({"file:///a", "file:///b"}), std::nullopt);
  EXPECT_EQ(Zone::acceptedURL({"https://example.com/a.txt"}), std::nullopt);
  // A host is accepted when empty or "localhost"; another name would mean a file on a different
  // machine.
  EXPECT_EQ(Zone::acceptedURL({"file://otherhost/a"}), std::nullopt);
  // A path with ".." is refused and not resolved to /b.
  EXPECT_EQ(Zone::acceptedURL({"file:///a/../b"}), std::nullopt);
  // Comment lines and blank lines are skipped, and both CRLF and a bare LF end a line.
  EXPECT_EQ(Zone::uriList("# comment\r\nfile:///a\r\n\r\nfile:///b\n"),
            (std::vector<std::string>{"file:///a", "file:///b"}));
}

TEST(AttachmentDropZoneTest, DragsHighlightOnlyWhatWouldBeTaken) {
  NativeAttachmentDropZone zone(false);
  const std::vector<std::string> one = {"file:///tmp/a"};
  EXPECT_FALSE(zone.dragMotion(one)) << "without onFile nothing is taken";
  EXPECT_FALSE(zone.dragDrop(one));

  std::vector<std::filesystem::path> dropped;
  zone.onFile = [&](const std::filesystem::path& path) { dropped.push_back(path); };
  EXPECT_TRUE(zone.dragMotion(one));
  EXPECT_TRUE(zone.highlighted());
  zone.dragLeave();
  EXPECT_FALSE(zone.highlighted());
  EXPECT_FALSE(zone.dragMotion({"file:///a", "file:///b"}));
  EXPECT_FALSE(zone.dragDrop({"http://example.com/a"}));
  EXPECT_TRUE(zone.dragMotion(one));
  // The drop itself ends the highlight, without a dragLeave() after it.
  EXPECT_TRUE(zone.dragDrop(one));
  EXPECT_FALSE(zone.highlighted());
  EXPECT_EQ(dropped, std::vector<std::filesystem::path>{"/tmp/a"});

  // Clearing brings the zone back to its state without onFile: the same drag that was just taken
  // is now refused.
  zone.clear();
  EXPECT_FALSE(zone.dragMotion(one));
  EXPECT_FALSE(zone.dragDrop(one));
  EXPECT_EQ(dropped.size(), 1u);
}

TEST(AttachmentDropZoneTest, FramesAndTexts) {
  using Zone = NativeAttachmentDropZone;
  // The name starts at 72 and is 218 wide, so it ends at 290, six before the button. A width of
  // 150 is 250 less and would leave the name -32, which the last check of this block expects as 0.
  const Zone::Frames compact = Zone::frames(true, true, 400, 76);
  EXPECT_EQ(compact.previewHost, (Rect{12, 12, 48, 48}));
  EXPECT_EQ(compact.placeholder, (Rect{23, 24, 26, 26}));
  EXPECT_EQ(compact.selectedName, (Rect{72, 17, 218, 20}));
  EXPECT_EQ(compact.selectedSize, (Rect{72, 39, 218, 17}));
  EXPECT_EQ(compact.choose, (Rect{296, 24, 58, 28}));
  EXPECT_EQ(compact.remove, (Rect{363, 26, 22, 22}));
  EXPECT_FALSE(compact.hint);
  EXPECT_EQ(Zone::frames(true, true, 150, 76).selectedName->width, 0) << "never negative";

  // The host takes the width less ten on each side, 600 - 20 = 580, and the button is centred:
  // (600 - 150) / 2 = 225.
  const Zone::Frames normal = Zone::frames(false, true, 600, 300);
  EXPECT_EQ(normal.previewHost, (Rect{10, 32, 580, 224}));
  EXPECT_EQ(normal.placeholder, (Rect{288, 134, 24, 24}));
  EXPECT_EQ(normal.choose, (Rect{225, 264, 150, 28}));
  EXPECT_EQ(normal.hint, (Rect{10, 8, 580, 18}));
  EXPECT_FALSE(normal.selectedName || normal.remove);
  // Without a file the compact flag alone does not give the one-row layout. At this size the
  // floors show: 10 - 20 gives a host width of 0, and the button stays at x 10. The placeholder is
  // centred with no floor, so 5 - 12 = -7.
  const Zone::Frames tiny = Zone::frames(true, false, 10, 10);
  EXPECT_EQ(tiny.previewHost, (Rect{10, 32, 0, 20}));
  EXPECT_EQ(tiny.placeholder, (Rect{-7, 30, 24, 24}));
  EXPECT_EQ(tiny.choose, (Rect{10, 26, 150, 28}));

  Zone zone(true);
  EXPECT_EQ(zone.chooseTitle(), "파일 선택…");
  EXPECT_TRUE(zone.dashedBorder());
  zone.setFile(true, "a.pdf", 1'500);
  EXPECT_EQ(zone.chooseTitle(), "변경");
  EXPECT_EQ(zone.hint(), Zone::kHintReplace);
  EXPECT_EQ(zone.placeholderSymbol(), "doc");
  // A file takes the dashed border away in the compact zone only; the normal zone below keeps it.
  EXPECT_FALSE(zone.dashedBorder());
  Zone normalZone(false);
  normalZone.setFile(true, "a.pdf", 1);
  EXPECT_EQ(normalZone.chooseTitle(), "첨부파일 교체…");
  EXPECT_TRUE(normalZone.dashedBorder());
  // Units are decimal with one digit after the point: 1,500 / 1,000 is 1.5 kB. Under a thousand,
  // the 512 stays a whole count of bytes.
  EXPECT_EQ(formattedByteCount(512), "512 bytes");
  EXPECT_EQ(formattedByteCount(1'500), "1.5 kB");
  EXPECT_EQ(formattedByteCount(20'000'000), "20.0 MB");
}

} // namespace
} // namespace zindle::attachment_preview_test
