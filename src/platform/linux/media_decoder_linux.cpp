/*
 * Decodes PDF documents and images from bytes in memory, draws PDF pages as thumbnails and encodes
 * decoded images as PNG. An image passes a check of its first bytes, then a loader fed in pieces
 * whose signals write size and refusal into a Probe shared with decodeImage. Rendered pages and
 * loaded images are separate DecodedImage classes, since one holds a cairo surface and the other a
 * pixbuf; encodePNG picks its encoder by that class. Both wipe their pixels before releasing them.
 * Failures come back as null, an empty optional or an outcome, not as exceptions raised here.
 */
#include "platform/linux/media_decoder_linux.h"

#include "platform/linux/glib_ptr.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <openssl/crypto.h>
#include <poppler.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

namespace zindle {
namespace {

// The accepted formats by their first bytes. Only the loader of the format found
// here ever sees the bytes: some other loaders copy their input to a temporary
// file, or make their pixels before they report the size.
const char* sniffedFormat(std::span<const std::uint8_t> bytes) {
  // Sixteen bytes cover every signature below. Shorter input gives a shorter view, so the checks
  // that call substr test for 12 bytes first.
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                              std::min<std::size_t>(bytes.size(), 16));
  if (head.starts_with("\x89PNG\r\n\x1a\n"))
    return "png";
  if (head.starts_with("\xff\xd8\xff"))
    return "jpeg";
  if (head.starts_with("GIF87a") || head.starts_with("GIF89a"))
    return "gif";
  // The length is given because the signature holds a zero byte, at which a plain literal would
  // end: "II*" alone would match with any fourth byte.
  if (head.starts_with(std::string_view("II*\0", 4)) ||
      head.starts_with(std::string_view("MM\0*", 4)))
    return "tiff";
  if (head.starts_with("BM"))
    return "bmp";
  // RIFF is a container for other media too. Bytes 4 to 7 hold a length that varies, so they are
  // skipped and the kind is read at byte 8.
  if (head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP")
    return "webp";
  // The file starts with a box whose length fills bytes 0 to 3, then its type, then the major
  // brand. Only the major brand is compared; a file that names one of these merely as a compatible
  // brand is not accepted.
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

// Owns the poppler document and hands out pages by index, counted from 0.
class PopplerDecodedDocument final : public DecodedDocument {
public:
  explicit PopplerDecodedDocument(PopplerDocument* document) : document_(document) {}
  int pageCount() const override { return poppler_document_get_n_pages(document_.get()); }
  std::optional<PageSize> pageSize(int index) const override {
    // The range is checked here, so callers such as renderPage may pass an index unchecked and get
    // an empty optional.
    if (index < 0 || index >= pageCount())
      return std::nullopt;
    GObjectPtr<PopplerPage> page(poppler_document_get_page(document_.get(), index));
    if (!page)
      return std::nullopt;
    // The crop box, already turned by the page's rotation.
    PageSize size;
    poppler_page_get_size(page.get(), &size.width, &size.height);
    return size;
  }
  PopplerDocument* document() const { return document_.get(); }

private:
  GObjectPtr<PopplerDocument> document_;
};

// Owns one reference to a pixbuf. Wiping clears the shared pixels, so anyone else holding the same
// pixbuf sees them cleared too.
class PixbufDecodedImage final : public DecodedImage {
public:
  explicit PixbufDecodedImage(GdkPixbuf* pixbuf) : pixbuf_(pixbuf) {}
  ~PixbufDecodedImage() override { wipe(); }
  int width() const override { return gdk_pixbuf_get_width(pixbuf_.get()); }
  int height() const override { return gdk_pixbuf_get_height(pixbuf_.get()); }
  // OPENSSL_cleanse is used because a plain memset just before the memory is freed may be
  // optimised away. The object stays usable afterwards and keeps its width and height.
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

// A page drawn into an image surface of our own; wiped like a pixbuf.
class CairoDecodedImage final : public DecodedImage {
public:
  explicit CairoDecodedImage(cairo_surface_t* surface) : surface_(surface) {}
  // The wipe must come first: destroying the surface may free the pixels.
  ~CairoDecodedImage() override {
    wipe();
    cairo_surface_destroy(surface_);
  }
  int width() const override { return cairo_image_surface_get_width(surface_); }
  int height() const override { return cairo_image_surface_get_height(surface_); }
  void wipe() override {
    // Cairo requires a flush before its pixels are touched directly, and mark_dirty afterwards so
    // that it drops anything it cached from them.
    cairo_surface_flush(surface_);
    // The stride, not width times four, gives the row length, since rows may be padded. Both
    // factors are widened before multiplying so that the product does not overflow an int.
    if (unsigned char* pixels = cairo_image_surface_get_data(surface_))
      OPENSSL_cleanse(pixels, static_cast<std::size_t>(cairo_image_surface_get_stride(surface_)) *
                                  static_cast<std::size_t>(height()));
    cairo_surface_mark_dirty(surface_);
  }
  cairo_surface_t* surface() const { return surface_; }

private:
  cairo_surface_t* surface_;
};

// Collects an encoder's output up to a bound; past it the encoder is told to stop.
struct BoundedBuffer {
  std::vector<std::uint8_t> bytes;
  std::size_t maxBytes = 0;
  bool overflowed = false;

  bool append(const void* data, std::size_t size) {
    // Written as a subtraction so that the sum cannot wrap; bytes never grows past maxBytes, so
    // the difference is never negative. With maxBytes 100 and 60 held, a piece of 50 exceeds the
    // 40 left and is refused whole.
    if (size > maxBytes - bytes.size()) {
      overflowed = true;
      return false;
    }
    const auto* from = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), from, from + size);
    return true;
  }
};

// An error status makes cairo end the PNG stream, and encodePNG sees it as a failed write.
cairo_status_t writeCairoPiece(void* closure, const unsigned char* data, unsigned int size) {
  return static_cast<BoundedBuffer*>(closure)->append(data, size) ? CAIRO_STATUS_SUCCESS
                                                                  : CAIRO_STATUS_WRITE_ERROR;
}

// GdkPixbuf expects the error to be set whenever a save callback returns FALSE.
gboolean writePixbufPiece(const gchar* data, gsize size, GError** error, gpointer closure) {
  if (static_cast<BoundedBuffer*>(closure)->append(data, size))
    return TRUE;
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE, "PNG too large");
  return FALSE;
}

// State shared by decodeImage and the two signal handlers. It lives on decodeImage's stack and
// borrows what it points to, so the handlers must be disconnected before that call returns.
struct Probe {
  const ImageLimits* limits;
  ImageDecoding* result;
  GdkPixbufLoader* loader;
  bool refused = false;
};

// Runs inside a loader write or close, once the header gives the size. The reported width and
// height are those of the file, even when the pixels are then scaled down.
void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  ImageDecoding& result = *probe->result;
  result.width = width;
  result.height = height;
  // The product is taken in 64 bits: 50000 × 50000 is 2.5 billion, more than an int holds.
  if (width <= 0 || height <= 0 ||
      static_cast<std::int64_t>(width) * height > probe->limits->maxPixels) {
    result.outcome = ImageDecoding::Outcome::tooManyPixels;
  } else {
    const int longer = std::max(width, height);
    if (longer > probe->limits->maxSide) {
      // With maxSide 512, a 4000 × 3000 image gets scale 0.128 and becomes 512 × 384. A 10000 × 3
      // one would round to a height of 0, which reads as a refusal, so each side is kept at 1 or
      // more.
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

// Fires once the loader has made its pixel buffer, which lets a caller tell a refusal made in time
// from one made after the memory was spent.
void areaPrepared(GdkPixbufLoader*, gpointer data) {
  static_cast<Probe*>(data)->result->pixelsAllocated = true;
}

} // namespace

std::unique_ptr<DecodedDocument>
MediaDecoderLinux::openDocument(std::span<const std::uint8_t> bytes) {
  // The bytes must stay valid and unchanged for as long as the returned document lives. Dropping
  // this reference at the end is fine, as poppler keeps its own.
  std::unique_ptr<GBytes, GBytesUnref> data(g_bytes_new_static(bytes.data(), bytes.size()));
  GErrorOut error;
  // The null argument is the password, so a document that cannot be opened without one gives null,
  // just like a damaged one.
  PopplerDocument* document = poppler_document_new_from_bytes(data.get(), nullptr, error.receive());
  if (!document)
    return nullptr;
  return std::make_unique<PopplerDecodedDocument>(document);
}

ImageDecoding MediaDecoderLinux::decodeImage(std::span<const std::uint8_t> bytes,
                                             const ImageLimits& limits) {
  ImageDecoding result;
  // Empty input returns with the default outcome, not as an unsupported format.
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
  // 150000 bytes go in as 65536, 65536 and 18928. The handler sets refused during a write, so the
  // loop ends before the next piece.
  for (std::size_t at = 0; ok && at < bytes.size() && !probe.refused; at += kPiece) {
    GErrorOut error;
    ok = gdk_pixbuf_loader_write(loader.get(), bytes.data() + at,
                                 std::min(kPiece, bytes.size() - at), error.receive());
  }
  GErrorOut closeError;
  // A loader must be closed before its last reference goes, even after a failed write. Closing
  // also finishes the decoding, so input that ends too early may fail only here.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), closeError.receive());
  g_signal_handlers_disconnect_by_data(loader.get(), &probe);
  // A refusal has set its outcome already; any other failure leaves the default one, though the
  // size and format found so far stay in the result.
  if (probe.refused || !ok || !closed)
    return result;
  // Borrowed from the loader, hence the extra references taken below for the images that outlive
  // it.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf)
    return result;
  result.outcome = ImageDecoding::Outcome::decoded;
  if (limits.applyOrientation) {
    // A new pixbuf when the metadata turns it; the loader's own one is wiped then.
    GdkPixbuf* oriented = gdk_pixbuf_apply_embedded_orientation(pixbuf);
    if (!oriented)
      return result;
    if (oriented != pixbuf)
      PixbufDecodedImage(GDK_PIXBUF(g_object_ref(pixbuf))).wipe();
    result.image = std::make_unique<PixbufDecodedImage>(oriented);
    return result;
  }
  result.image = std::make_unique<PixbufDecodedImage>(GDK_PIXBUF(g_object_ref(pixbuf)));
  return result;
}

std::unique_ptr<DecodedImage> MediaDecoderLinux::renderPage(const DecodedDocument& document,
                                                            int index, int width, int height) {
  // Null for a document that another decoder made, which is refused below.
  PopplerDocument* poppler = popplerDocumentOf(&document);
  const std::optional<DecodedDocument::PageSize> size = document.pageSize(index);
  // Writing the comparison as !(x > 0) also rejects NaN, and the finite check rejects infinity, so
  // the scale below is a usable number.
  if (!poppler || !size || width <= 0 || height <= 0 || !(size->width > 0) ||
      !(size->height > 0) || !std::isfinite(size->width) || !std::isfinite(size->height))
    return nullptr;
  GObjectPtr<PopplerPage> page(poppler_document_get_page(poppler, index));
  if (!page)
    return nullptr;
  // Cairo returns an error surface rather than null, so the status tells success, and even a
  // failed surface has to be destroyed.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // From here the image owns the surface, so a later failure wipes and destroys it by returning.
  auto image = std::make_unique<CairoDecodedImage>(surface);
  cairo_t* cr = cairo_create(surface);
  // A new ARGB surface is transparent and a PDF page need not paint its own background, so the
  // paper is drawn first.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // poppler_page_render draws the crop box at one pixel per point, turned by the
  // page's rotation: the scale alone brings it to the thumbnail, small pages
  // included.
  cairo_scale(cr, width / size->width, height / size->height);
  poppler_page_render(page.get(), cr);
  // The context keeps the first error of any step above, so one check is enough, but it must be
  // read before the context is destroyed.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  if (status != CAIRO_STATUS_SUCCESS)
    return nullptr;
  return image;
}

std::optional<std::vector<std::uint8_t>> MediaDecoderLinux::encodePNG(const DecodedImage& image,
                                                                      std::size_t maxBytes) {
  BoundedBuffer buffer;
  buffer.maxBytes = maxBytes;
  if (const auto* page = dynamic_cast<const CairoDecodedImage*>(&image)) {
    if (cairo_surface_write_to_png_stream(page->surface(), writeCairoPiece, &buffer) !=
        CAIRO_STATUS_SUCCESS)
      return std::nullopt;
  } else if (GdkPixbuf* pixbuf = pixbufOf(&image)) {
    GErrorOut error;
    if (!gdk_pixbuf_save_to_callback(pixbuf, writePixbufPiece, &buffer, "png", error.receive(),
                                     nullptr))
      return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Output that was cut short is not returned, even if the encoder reported success.
  if (buffer.overflowed)
    return std::nullopt;
  return std::move(buffer.bytes);
}

// A null pointer gives null here, as does a document of another class.
PopplerDocument* popplerDocumentOf(const DecodedDocument* document) {
  const auto* own = dynamic_cast<const PopplerDecodedDocument*>(document);
  return own ? own->document() : nullptr;
}

// Null for a page from renderPage too, since that holds a cairo surface and no pixbuf.
GdkPixbuf* pixbufOf(const DecodedImage* image) {
  const auto* own = dynamic_cast<const PixbufDecodedImage*>(image);
  return own ? own->pixbuf() : nullptr;
}

} // namespace zindle
