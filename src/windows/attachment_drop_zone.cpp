/*
 * Turns dragged URI text into at most one local path, lays out the box for its two forms and
 * tracks the file and highlight. A drag passes through acceptedURL both while it moves and when it
 * drops, so the highlight and the drop follow the same rule.
 */
#include "windows/attachment_drop_zone.h"

#include "base/file_url.h"

#include <algorithm>
#include <cstdio>

namespace zindle {

std::vector<std::string> NativeAttachmentDropZone::uriList(std::string_view text) {
  std::vector<std::string> uris;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline; the rest then becomes empty and the loop ends after this
    // line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.empty() || line.front() == '#')
      continue;
    uris.emplace_back(line);
  }
  return uris;
}

std::optional<std::filesystem::path>
NativeAttachmentDropZone::acceptedURL(const std::vector<std::string>& uris) {
  if (uris.size() != 1)
    return std::nullopt;
  const auto url = parseFileUrl(uris.front());
  if (!url || url->hasQuery || url->hasFragment)
    return std::nullopt;
  return url->path;
}

// In the compact form with w = 300, the name spans 72 to 190, the change button 196 to 254 and the
// remove button 263 to 285. In the large form with h = 120, the preview spans 32 to 76 and the
// button 84 to 112. The std::max floors keep sizes from going negative in a small window.
NativeAttachmentDropZone::Frames NativeAttachmentDropZone::frames(bool compact, bool hasFile,
                                                                  double w, double h) {
  Frames f;
  if (compact && hasFile) {
    f.previewHost = {12, 12, 48, 48};
    f.placeholder = {23, 24, 26, 26};
    f.selectedName = Rect{72, 17, std::max(w - 182, 0.0), 20};
    f.selectedSize = Rect{72, 39, std::max(w - 182, 0.0), 17};
    f.choose = {w - 104, 24, 58, 28};
    f.remove = Rect{w - 37, 26, 22, 22};
    return f;
  }
  f.previewHost = {10, 32, std::max(w - 20, 0.0), std::max(h - 76, 20.0)};
  f.placeholder = {(w - 24) / 2, std::max((h - 24) / 2 - 4, 30.0), 24, 24};
  f.choose = {std::max((w - 150) / 2, 10.0), std::max(h - 36, 26.0), 150, 28};
  f.hint = Rect{10, 8, std::max(w - 20, 0.0), 18};
  return f;
}

std::string NativeAttachmentDropZone::chooseTitle() const {
  if (!hasFile_)
    return kChooseEmpty;
  return compact_ ? kChooseCompact : kChooseReplace;
}

std::string NativeAttachmentDropZone::placeholderSymbol() const {
  return compact_ && hasFile_ ? "doc" : "square.and.arrow.down";
}

bool NativeAttachmentDropZone::dragMotion(const std::vector<std::string>& uris) {
  highlighted_ = onFile && acceptedURL(uris).has_value();
  return highlighted_;
}

bool NativeAttachmentDropZone::dragDrop(const std::vector<std::string>& uris) {
  highlighted_ = false;
  const auto path = acceptedURL(uris);
  if (!onFile || !path)
    return false;
  // The callback may clear this zone; it runs last.
  auto callback = onFile;
  // Calling the copy keeps the function alive even if clear() empties onFile during the call.
  callback(*path);
  return true;
}

void NativeAttachmentDropZone::setFile(bool hasFile, std::string name, std::int64_t size) {
  hasFile_ = hasFile;
  name_ = hasFile ? std::move(name) : std::string();
  size_ = hasFile ? size : 0;
}

void NativeAttachmentDropZone::clear() {
  setFile(false, {}, 0);
  onFile = nullptr;
  onChoose = nullptr;
  onRemove = nullptr;
  highlighted_ = false;
}

std::string formattedByteCount(std::int64_t bytes) {
  char text[64];
  if (bytes < 1000) {
    std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
    return text;
  }
  const char* units[] = {"kB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000;
  int unit = 0;
  // Divides by 1000, not 1024: 2500000 starts as 2500 kB and becomes "2.5 MB". The bound on unit
  // keeps the index inside the array, so larger counts stay in TB.
  while (value >= 1000 && unit < 3) {
    value /= 1000;
    ++unit;
  }
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

} // namespace zindle
