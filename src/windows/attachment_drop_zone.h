// NativeAttachmentDropZone is the state of the box through which an editing card
// window takes the file of a file card: dropped onto it (exactly one local file) or
// chosen with its button. It shows the attachment's preview, or in its compact form
// a row of thumbnail, name, size, change and remove buttons. It decides nothing
// about the file; it hands the path or the button presses to the callbacks the
// window installs. The view (attachment_drop_zone_gtk.h) draws it and feeds it the
// drags; the frames and the acceptance of a drag are pure functions here. Frames
// count from the top-left corner, as GTK does.
#pragma once

#include "base/geometry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zindle {

class NativeAttachmentDropZone {
public:
  static constexpr const char* kHintEmpty = "파일을 여기에 놓으세요";
  static constexpr const char* kHintReplace = "다른 파일을 놓으면 첨부파일을 교체해요";
  static constexpr const char* kChooseEmpty = "파일 선택…";
  static constexpr const char* kChooseReplace = "첨부파일 교체…";
  static constexpr const char* kChooseCompact = "변경";
  static constexpr const char* kAccessibleName = "첨부파일 선택 및 미리보기";
  static constexpr const char* kRemoveName = "첨부파일 제거";
  static constexpr const char* kDropIconName = "파일 놓는 곳";
  static constexpr const char* kFileIconName = "첨부파일";

  struct Frames {
    Rect previewHost;
    Rect placeholder;
    std::optional<Rect> selectedName; // nothing: hidden
    std::optional<Rect> selectedSize;
    Rect choose;
    std::optional<Rect> remove;
    std::optional<Rect> hint;
  };

  // The one local file of a drag's "text/uri-list", or nothing when the list holds
  // no URI, more than one, or one that is not a file of this machine.
  static std::optional<std::filesystem::path> acceptedURL(const std::vector<std::string>& uris);
  // The URIs of a "text/uri-list" text: one a line, comments skipped.
  static std::vector<std::string> uriList(std::string_view text);

  static Frames frames(bool compact, bool hasFile, double width, double height);

  explicit NativeAttachmentDropZone(bool compact) : compact_(compact) {}

  std::function<void(const std::filesystem::path&)> onFile;
  std::function<void()> onChoose;
  std::function<void()> onRemove;

  bool compact() const { return compact_; }
  bool hasFile() const { return hasFile_; }
  bool highlighted() const { return highlighted_; }
  const std::string& name() const { return name_; }
  std::int64_t size() const { return size_; }
  std::string hint() const { return hasFile_ ? kHintReplace : kHintEmpty; }
  std::string chooseTitle() const;
  // A solid border only in the compact form with a file; dashed otherwise.
  bool dashedBorder() const { return !(compact_ && hasFile_); }
  // The symbol shown where there is no preview: "doc" for a compact file.
  std::string placeholderSymbol() const;

  // Drag destination: the URIs a drag offers, as far as they are known.
  // Entered or moved: whether a drop would be taken (and so the highlight).
  bool dragMotion(const std::vector<std::string>& uris);
  void dragLeave() { highlighted_ = false; }
  // True when the file went to onFile.
  bool dragDrop(const std::vector<std::string>& uris);

  void selectFile() {
    if (onChoose)
      onChoose();
  }
  void removeFile() {
    if (onRemove)
      onRemove();
  }

  void setFile(bool hasFile, std::string name, std::int64_t size);
  // No file and no callbacks; a cleared zone never highlights and refuses drops.
  void clear();

private:
  bool compact_;
  bool hasFile_ = false;
  bool highlighted_ = false;
  std::string name_;
  std::int64_t size_ = 0;
};

// The byte count as the file manager writes it: "512 bytes", "1.5 kB", "20.0 MB".
std::string formattedByteCount(std::int64_t bytes);

} // namespace zindle
