/*
 * Turns attachment bytes into a PreviewContent by trying document, image and text in that order.
 * The name's extension selects a branch and the content has to confirm it; a branch that refuses
 * falls through, and when none accepts, the call throws. Text is copied into the result, while an
 * opened document goes on reading the caller's bytes.
 */
#include "windows/attachment_preview.h"

#include "base/failure.h"
#include "base/secret_bytes.h"
#include "base/unicode.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zindle {
namespace {

constexpr std::array kImageExtensions = {"png",  "jpg", "jpeg", "gif", "heic",
                                         "tiff", "tif", "bmp",  "webp"};
constexpr std::array kTextExtensions = {"txt", "md", "csv", "json", "log", "yaml", "yml"};
constexpr std::string_view kPdfHeader = "%PDF-";
constexpr std::string_view kNulSymbol = "\u2400";

template <std::size_t N>
bool listed(const std::array<const char*, N>& list, const std::string& extension) {
  // The comparison is by characters, since `extension` is a std::string, and case-sensitive: the
  // tables match only because extensionOf lowercases.
  return std::any_of(list.begin(), list.end(),
                     [&](const char* entry) { return extension == entry; });
}

// GTK's text buffer cannot hold NUL; it is shown as the symbol for it.
std::string visibleText(std::string_view bytes) {
  // Reserved to the exact size, so no partial copy is left behind by a reallocation.
  const auto nuls = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0'));
  std::string text;
  // Each NUL byte becomes the three UTF-8 bytes of its symbol: "a", NUL, "b" needs 3 + 1 * 2 = 5
  // bytes.
  text.reserve(bytes.size() + nuls * (kNulSymbol.size() - 1));
  for (const char c : bytes) {
    if (c == '\0')
      text += kNulSymbol;
    else
      text += c;
  }
  return text;
}

} // namespace

void PreviewContent::clear() {
  document.reset();
  // The pixels are wiped before the image is freed, because afterwards they could no longer be
  // reached.
  if (image) {
    image->wipe();
    image.reset();
  }
  // Wiped before clear(), which only sets the length and may leave the characters in the buffer.
  wipeString(text);
  text.clear();
}

std::string AttachmentPreview::extensionOf(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::string_view last = slash == std::string::npos
                                    ? std::string_view(name)
                                    : std::string_view(name).substr(slash + 1);
  const std::size_t dot = last.find_last_of('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string_view::npos || dot == 0)
    return {};
  // "a.tar.GZ" gives "gz", "dir.d/file" gives nothing, and "name." gives an empty extension.
  std::string extension(last.substr(dot + 1));
  for (char& c : extension) {
    // Only ASCII letters change, so the bytes of other UTF-8 characters stay intact.
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

std::unique_ptr<PreviewContent> AttachmentPreview::view(std::span<const std::uint8_t> data,
                                                        const std::string& name,
                                                        MediaDecoder& decoder) {
  // Checked before any decoding; exactly maxBytes still passes.
  if (data.size() > maxBytes)
    throw userFailure(tooLargeText);
  const std::string extension = extensionOf(name);
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  auto content = std::make_unique<PreviewContent>();

  if (extension == "pdf" && bytes.starts_with(kPdfHeader)) {
    if (auto document = decoder.openDocument(data)) {
      content->kind = PreviewContent::Kind::document;
      content->document = std::move(document);
      return content;
    }
  }
  if (listed(kImageExtensions, extension)) {
    ImageDecoding decoding = decoder.decodeImage(data, {maxImagePixels, maxImageSide});
    if (decoding.outcome == ImageDecoding::Outcome::decoded && decoding.image) {
      content->kind = PreviewContent::Kind::image;
      content->image = std::move(decoding.image);
      return content;
    }
  }
  // A text over maxTextBytes but within maxBytes, say a 3,000,000 byte log, ends in
  // unsupportedText, not tooLargeText.
  if (listed(kTextExtensions, extension) && data.size() <= maxTextBytes &&
      unicode::isValidUtf8(bytes)) {
    content->kind = PreviewContent::Kind::text;
    content->text = visibleText(bytes);
    return content;
  }
  throw userFailure(unsupportedText);
}

} // namespace zindle
