// The media decoder over poppler-glib (PDF documents) and gdk-pixbuf (images). A
// document reads the caller's bytes through a GBytes that does not copy them. An
// image's loader reports its size and format from the header; a format outside the
// accepted list or a size over the limit stops it there, asking the loader for a
// 0 × 0 image, which every loader refuses before it makes a buffer, so a crafted
// header never costs its pixels. Accepted images are decoded at most
// `maxSide` long. The GTK views reach the poppler document and the pixbuf through
// popplerDocumentOf and pixbufOf.
#pragma once

#include "platform/media_decoder.h"

typedef struct _PopplerDocument PopplerDocument;
typedef struct _GdkPixbuf GdkPixbuf;

namespace zindle {

class MediaDecoderLinux final : public MediaDecoder {
public:
  std::unique_ptr<DecodedDocument> openDocument(std::span<const std::uint8_t> bytes) override;
  ImageDecoding decodeImage(std::span<const std::uint8_t> bytes,
                            const ImageLimits& limits) override;
  std::unique_ptr<DecodedImage> renderPage(const DecodedDocument& document, int index, int width,
                                           int height) override;
  std::optional<std::vector<std::uint8_t>> encodePNG(const DecodedImage& image,
                                                     std::size_t maxBytes) override;
};

// The objects behind a decoded document or image of this decoder (borrowed), or null.
PopplerDocument* popplerDocumentOf(const DecodedDocument* document);
GdkPixbuf* pixbufOf(const DecodedImage* image);

} // namespace zindle
