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

class FileDialogs {
public:
  // The chosen item, or nothing when the user cancelled or chose nothing local.
  using Completion = std::function<void(std::optional<std::filesystem::path>)>;

  virtual ~FileDialogs() = default;

  // One folder; files cannot be chosen. `message` tells the user what to choose.
  virtual void chooseFolder(PanelWindow& parent, const std::string& message,
                            Completion completion) = 0;
};

} // namespace zindle
