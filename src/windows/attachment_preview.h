// AttachmentPreview decides how attachment bytes held in memory are previewed in a
// card window: as a PDF document, an image or plain text, chosen by the file name's
// extension and tested against the content, or not at all. It reads no file. The
// PreviewContent it makes is what the window's view shows; clearing it drops the
// document and wipes the decoded pixels and the text. A document reads the bytes it
// was made from in place, so the content must be cleared before those bytes are.
#pragma once

#include "base/failure.h"
#include "platform/media_decoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zindle {

struct PreviewContent {
  enum class Kind { document, image, text };

  PreviewContent() = default;
  ~PreviewContent() { clear(); }
  PreviewContent(const PreviewContent&) = delete;
  PreviewContent& operator=(const PreviewContent&) = delete;

  // Drops the document, wipes the pixels and the text. Idempotent.
  void clear();

  Kind kind = Kind::text;
  std::unique_ptr<DecodedDocument> document;
  std::unique_ptr<DecodedImage> image;
  std::string text; // UTF-8; NUL shown as U+2400
};

struct AttachmentPreview {
  static constexpr std::size_t maxBytes = 20'000'000;
  static constexpr std::size_t maxTextBytes = 2'000'000;
  static constexpr std::int64_t maxImagePixels = 40'000'000;
  static constexpr int maxImageSide = 4096;
  static constexpr const char* tooLargeText = "20MB 이하의 파일만 미리볼 수 있어요.";
  static constexpr const char* unsupportedText =
      "이 형식은 앱 안에서 미리볼 수 없어요. 필요하면 ‘내보내기’로 원하는 위치에 저장해 주세요.";

  // The preview of `data` named `name`; throws a user-facing Failure with one of
  // the two texts above when there is none. The bytes must outlive the content.
  static std::unique_ptr<PreviewContent> view(std::span<const std::uint8_t> data,
                                              const std::string& name, MediaDecoder& decoder);

  static void clear(PreviewContent& content) { content.clear(); }

  // The lowercased extension of the name's last component ("" without one).
  static std::string extensionOf(const std::string& name);
};

} // namespace zindle
