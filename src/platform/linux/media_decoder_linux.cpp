#include "platform/linux/media_decoder_linux.h"

#include "platform/linux/glib_ptr.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <openssl/crypto.h>
#include <poppler.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

namespace zindle {
namespace {

// The accepted formats by their first bytes. Only the loader of the format found
// here ever sees the bytes: some other loaders copy their input to a temporary
// file, or make their pixels before they report the size.
const char* sniffedFormat(std::span<const std::uint8_t> bytes) {
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                              std::min<std::size_t>(bytes.size(), 16));
  if (head.starts_with("\x89PNG\r\n\x1a\n"))
    return "png";
  if (head.starts_with("\xff\xd8\xff"))
    return "jpeg";
  if (head.starts_with("GIF87a") || head.starts_with("GIF89a"))
    return "gif";
  if (head.starts_with(std::string_view("II*\0", 4)) ||
      head.starts_with(std::string_view("MM\0*", 4)))
    return "tiff";
  if (head.starts_with("BM"))
    return "bmp";
  if (head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP")
    return "webp";
  if (head.size() >= 12 && head.substr(4, 4) == "ftyp") {
    const std::string_view brand = head.substr(8, 4);
    if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1")
      return "heif";
  }
  return nullptr;
}

struct GBytesUnref {
  void operator()(GBytes* bytes) const {
    if (bytes)
      g_bytes_unref(bytes);
  }
};

class PopplerDecodedDocument final : public DecodedDocument {
public:
  explicit PopplerDecodedDocument(PopplerDocument* document) : document_(document) {}
  int pageCount() const override { return poppler_document_get_n_pages(document_.get()); }
  PopplerDocument* document() const { return document_.get(); }

private:
  GObjectPtr<PopplerDocument> document_;
};

class PixbufDecodedImage final : public DecodedImage {
public:
  explicit PixbufDecodedImage(GdkPixbuf* pixbuf) : pixbuf_(pixbuf) {}
  ~PixbufDecodedImage() override { wipe(); }
  int width() const override { return gdk_pixbuf_get_width(pixbuf_.get()); }
  int height() const override { return gdk_pixbuf_get_height(pixbuf_.get()); }
  void wipe() override {
    // Pixels of a loaded pixbuf are its own and writable.
    guint length = 0;
    guchar* pixels = gdk_pixbuf_get_pixels_with_length(pixbuf_.get(), &length);
    if (pixels && length > 0)
      OPENSSL_cleanse(pixels, length);
  }
  GdkPixbuf* pixbuf() const { return pixbuf_.get(); }

private:
  GObjectPtr<GdkPixbuf> pixbuf_;
};

struct Probe {
  const ImageLimits* limits;
  ImageDecoding* result;
  GdkPixbufLoader* loader;
  bool refused = false;
};

void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  ImageDecoding& result = *probe->result;
  result.width = width;
  result.height = height;
  if (width <= 0 || height <= 0 ||
      static_cast<std::int64_t>(width) * height > probe->limits->maxPixels) {
    result.outcome = ImageDecoding::Outcome::tooManyPixels;
  } else {
    const int longer = std::max(width, height);
    if (longer > probe->limits->maxSide) {
      const double scale = static_cast<double>(probe->limits->maxSide) / longer;
      gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::lround(width * scale))),
                                 std::max(1, static_cast<int>(std::lround(height * scale))));
    }
    return;
  }
  // Every loader gives up on a 0 × 0 target before it makes a buffer.
  probe->refused = true;
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

void areaPrepared(GdkPixbufLoader*, gpointer data) {
  static_cast<Probe*>(data)->result->pixelsAllocated = true;
}

} // namespace

std::unique_ptr<DecodedDocument>
MediaDecoderLinux::openDocument(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<GBytes, GBytesUnref> data(g_bytes_new_static(bytes.data(), bytes.size()));
  GErrorOut error;
  PopplerDocument* document = poppler_document_new_from_bytes(data.get(), nullptr, error.receive());
  if (!document)
    return nullptr;
  return std::make_unique<PopplerDecodedDocument>(document);
}

ImageDecoding MediaDecoderLinux::decodeImage(std::span<const std::uint8_t> bytes,
                                             const ImageLimits& limits) {
  ImageDecoding result;
  if (bytes.empty())
    return result;
  const char* format = sniffedFormat(bytes);
  if (!format) {
    result.outcome = ImageDecoding::Outcome::unsupportedFormat;
    return result;
  }
  result.format = format;
  GErrorOut typeError;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(format, typeError.receive()));
  if (!loader) {
    // This platform has no reader for it.
    result.outcome = ImageDecoding::Outcome::unsupportedFormat;
    return result;
  }
  Probe probe{&limits, &result, loader.get()};
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(sizePrepared), &probe);
  g_signal_connect(loader.get(), "area-prepared", G_CALLBACK(areaPrepared), &probe);
  // In pieces, so that a refusal in the header stops the reading there.
  constexpr std::size_t kPiece = 64 * 1024;
  bool ok = true;
  for (std::size_t at = 0; ok && at < bytes.size() && !probe.refused; at += kPiece) {
    GErrorOut error;
    ok = gdk_pixbuf_loader_write(loader.get(), bytes.data() + at,
                                 std::min(kPiece, bytes.size() - at), error.receive());
  }
  GErrorOut closeError;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), closeError.receive());
  g_signal_handlers_disconnect_by_data(loader.get(), &probe);
  if (probe.refused || !ok || !closed)
    return result;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf)
    return result;
  result.outcome = ImageDecoding::Outcome::decoded;
  result.image = std::make_unique<PixbufDecodedImage>(GDK_PIXBUF(g_object_ref(pixbuf)));
  return result;
}

PopplerDocument* popplerDocumentOf(const DecodedDocument* document) {
  const auto* own = dynamic_cast<const PopplerDecodedDocument*>(document);
  return own ? own->document() : nullptr;
}

GdkPixbuf* pixbufOf(const DecodedImage* image) {
  const auto* own = dynamic_cast<const PixbufDecodedImage*>(image);
  return own ? own->pixbuf() : nullptr;
}

} // namespace zindle
