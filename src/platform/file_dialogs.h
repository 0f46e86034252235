// FileDialogs shows the choosers that pick files or folders from the user's disk.
// A chooser is modal for the panel it is attached to, which counts it as an
// attached sheet until it closes (PanelWindow::hasAttachedSheet). Its completion
// runs exactly once, on the main thread, after the call has returned.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zindle {

class PanelWindow;

// What a chooser says: a short window title, the instruction shown inside it and
// the accept button's label. Its other button is always "취소".
struct FolderChoice {
  std::string title;
  std::string message;
  std::string accept;
};

class FileDialogs {
public:
  // The chosen item, or nothing when the user cancelled or chose nothing local.
  using Completion = std::function<void(std::optional<std::filesystem::path>)>;

  virtual ~FileDialogs() = default;

  // One folder; files cannot be chosen.
  virtual void chooseFolder(PanelWindow& parent, const FolderChoice& choice,
                            Completion completion) = 0;
};

} // namespace zindle
