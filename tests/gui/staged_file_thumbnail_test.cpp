// Thumbnails of staged files over the real decoders (poppler, cairo, gdk-pixbuf):
// the page sizes with and without rotation, small pages scaled up, the refusals,
// the pixel limit read from the header, and the bound on the encoded PNG.
#include "base/base64.h"
#include "files/staged_file_preview.h"
#include "platform/linux/media_decoder_linux.h"
#include "support/media_fixtures.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <random>

namespace zindle::staged_file_thumbnail_test {
namespace {

using test::Bytes;

// The thumbnail's pixels, or null.
GdkPixbuf* thumbnail(const Bytes& data, const std::string& name) {
  MediaDecoderLinux decoder;
  const std::optional<std::string> url = StagedFilePreview::pngDataURL(data, name, decoder);
  if (!url)
    return nullptr;
  const std::string prefix = StagedFilePreview::dataURLPrefix;
  EXPECT_TRUE(url->starts_with(prefix));
  const auto png = base64Decode(url->substr(prefix.size()));
  EXPECT_TRUE(png);
  EXPECT_LE(png->size(), StagedFilePreview::maximumPNGBytes);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  gdk_pixbuf_loader_write(loader, png->data(), png->size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (pixbuf)
    g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

std::pair<int, int> sizeOf(const Bytes& data, const std::string& name) {
  GdkPixbuf* pixbuf = thumbnail(data, name);
  if (!pixbuf)
    return {0, 0};
  const std::pair<int, int> size{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
  g_object_unref(pixbuf);
  return size;
}

TEST(StagedFileThumbnail, PagesTakeALongerSideOf320) {
  const struct {
    Bytes pdf;
    std::pair<int, int> size;
  } cases[] = {
      {test::makeSizedPdf(612, 792), {247, 320}},
      {test::makeSizedPdf(612, 792, 90), {320, 247}},
      {test::makeSizedPdf(612, 792, 270), {320, 247}},
      {test::makeSizedPdf(612, 792, 180), {247, 320}},
      {test::makeSizedPdf(1, 10000), {1, 320}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sizeOf(c.pdf, "page.pdf"), c.size);
}

TEST(StagedFileThumbnail, ASmallPageIsScaledUpToTheCorners) {
  GdkPixbuf* pixbuf = thumbnail(test::makeSizedPdf(100, 50, 0, true), "small.PDF");
  ASSERT_NE(pixbuf, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 320);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 160);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (const auto& [x, y] : {std::pair{0, 0}, {319, 0}, {0, 159}, {319, 159}, {160, 80}}) {
    const guchar* p = pixels + y * stride + x * channels;
    EXPECT_LT(p[0] + p[1] + p[2], 30) << x << "," << y;
  }
  g_object_unref(pixbuf);
}

TEST(StagedFileThumbnail, OtherFilesGetNone) {
  const Bytes png = test::makeImage(20, 10, "png");
  const struct {
    Bytes data;
    std::string name;
  } cases[] = {
      {test::makeEncryptedPdf(), "locked.pdf"},
      {png, "image.pdf"}, // no PDF header: not tried as an image
      {Bytes{'h', 'i'}, "note.txt"},
      {Bytes{}, "empty.png"},
      {test::pngHeader(8001, 5000), "wide.png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sizeOf(c.data, c.name), std::make_pair(0, 0)) << c.name;
  EXPECT_EQ(sizeOf(png, "image.png"), std::make_pair(20, 10));
}

TEST(StagedFileThumbnail, AnImageOfTheLargestPixelCountIsReduced) {
  for (const char* format : {"png", "jpeg"}) {
    const Bytes image = test::makeImage(8000, 5000, format);
    EXPECT_EQ(sizeOf(image, std::string("big.") + format), std::make_pair(320, 200)) << format;
  }
}

TEST(StagedFileThumbnail, TheEncoderStopsAtItsBound) {
  // Noise does not compress: a 600 × 600 picture needs more than the bound.
  std::mt19937 random(7);
  GdkPixbuf* noise = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 600, 600);
  guint length = 0;
  guchar* pixels = gdk_pixbuf_get_pixels_with_length(noise, &length);
  for (guint i = 0; i < length; ++i)
    pixels[i] = static_cast<guchar>(random());
  gchar* buffer = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(noise, &buffer, &size, "png", nullptr, nullptr));
  g_object_unref(noise);
  const Bytes png(buffer, buffer + size);
  g_free(buffer);

  MediaDecoderLinux decoder;
  ImageLimits limits;
  limits.maxSide = 600;
  const ImageDecoding decoded = decoder.decodeImage(png, limits);
  ASSERT_TRUE(decoded.image);
  EXPECT_EQ(decoder.encodePNG(*decoded.image, StagedFilePreview::maximumPNGBytes), std::nullopt);
  const auto whole = decoder.encodePNG(*decoded.image, 4 * size);
  ASSERT_TRUE(whole);
  EXPECT_GT(whole->size(), StagedFilePreview::maximumPNGBytes);
}

} // namespace
} // namespace zindle::staged_file_thumbnail_test
