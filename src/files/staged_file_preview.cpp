/*
 * Turns the bytes of a PDF or image into a PNG data URL, choosing the decoder path by the file
 * name's extension. pngDataURL checks the input, obtains a thumbnail, encodes it and wipes its
 * pixels. A check or decoding step that fails yields no picture instead of an error, and nothing
 * is kept between calls.
 */
#include "files/staged_file_preview.h"

#include "base/base64.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace zindle::StagedFilePreview {
namespace {

// Looks at the last path component only: "a.b/Photo.JPG" gives "jpg", while "a.b/notes" and ".png"
// give an empty string.
std::string lowercasedExtension(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string_view last =
      std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return {};
  std::string extension(last.substr(dot + 1));
  // std::tolower is undefined for negative values other than EOF, which bytes of a non-ASCII name
  // can be as plain char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// Compares exactly, so the extension must already be in lower case.
bool isImageExtension(std::string_view extension) {
  static constexpr std::array<std::string_view, 9> kImages = {"png",  "jpg", "jpeg", "gif", "heic",
                                                              "tiff", "tif", "bmp",  "webp"};
  return std::find(kImages.begin(), kImages.end(), extension) != kImages.end();
}

std::unique_ptr<DecodedImage> pdfThumbnail(std::span<const std::uint8_t> data,
                                           MediaDecoder& decoder) {
  const std::unique_ptr<DecodedDocument> document = decoder.openDocument(data);
  if (!document || document->pageCount() < 1)
    return nullptr;
  const std::optional<DecodedDocument::PageSize> page = document->pageSize(0);
  if (!page)
    return nullptr;
  const std::optional<Size> size = pageThumbnailSize(page->width, page->height);
  if (!size)
    return nullptr;
  return decoder.renderPage(*document, 0, size->width, size->height);
}

} // namespace

std::optional<Size> pageThumbnailSize(double width, double height) {
  if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0))
    return std::nullopt;
  // 1280 × 640 has the scale 0.25 and becomes 320 × 160. For 6400 × 10 the short side comes to
  // 0.5, is floored to 0 and then raised to 1.
  const double scale = maximumDimension / std::max(width, height);
  const auto side = [&](double points) {
    return static_cast<int>(
        std::clamp(std::floor(points * scale), 1.0, static_cast<double>(maximumDimension)));
  };
  return Size{side(width), side(height)};
}

std::optional<std::string> pngDataURL(std::span<const std::uint8_t> data, const std::string& name,
                                      MediaDecoder& decoder) {
  if (data.empty() || data.size() > maximumInputBytes)
    return std::nullopt;
  const std::string extension = lowercasedExtension(name);
  std::unique_ptr<DecodedImage> thumbnail;
  if (extension == "pdf") {
    // The extension alone does not open the PDF decoder. The length is compared first, so that the
    // view never reaches past the data.
    static constexpr std::string_view kHeader = "%PDF-";
    if (data.size() < kHeader.size() ||
        std::string_view(reinterpret_cast<const char*>(data.data()), kHeader.size()) != kHeader)
      return std::nullopt;
    thumbnail = pdfThumbnail(data, decoder);
  } else if (isImageExtension(extension)) {
    ImageLimits limits;
    limits.maxPixels = maximumImagePixels;
    limits.maxSide = maximumDimension;
    limits.applyOrientation = true;
    ImageDecoding decoding = decoder.decodeImage(data, limits);
    // Any other outcome leaves the thumbnail null, which ends the call below.
    if (decoding.outcome == ImageDecoding::Outcome::decoded)
      thumbnail = std::move(decoding.image);
  }
  if (!thumbnail)
    return std::nullopt;
  // The pixels are wiped before the result is tested, so this also happens when no PNG comes back.
  std::optional<std::vector<std::uint8_t>> png = decoder.encodePNG(*thumbnail, maximumPNGBytes);
  thumbnail->wipe();
  if (!png)
    return std::nullopt;
  return dataURLPrefix + base64Encode(*png);
}

} // namespace zindle::StagedFilePreview
