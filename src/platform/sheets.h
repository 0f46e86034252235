// Sheets shows open panels, save panels and alerts attached to one of the
// application's windows, the panel or a card window, without blocking the others.
// Each is asynchronous: beginning one returns at once, and its completion runs
// later on the main thread with the response code (and the chosen paths), exactly
// once. `end` answers a sheet from the program: the completion runs before `end`
// returns. A window carries at most one sheet at a time.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zindle {

// A window a sheet can be attached to.
class SheetParent {
public:
  virtual ~SheetParent() = default;
};

// Response codes: cancel and OK of the panels, and the buttons of an alert in the
// order given, counted from alertFirstButton.
namespace sheet_response {
inline constexpr long cancel = 0;
inline constexpr long ok = 1;
inline constexpr long alertFirstButton = 1000;
} // namespace sheet_response

using SheetCompletion =
    std::function<void(long response, std::vector<std::filesystem::path> paths)>;

class Sheet {
public:
  virtual ~Sheet() = default;

  // Answers the sheet with `response` and closes it; nothing once it has ended.
  virtual void end(long response) = 0;
  virtual bool isOpen() const = 0;
};

struct OpenPanelOptions {
  bool chooseFiles = true;
  bool chooseFolders = false;
  bool multiple = false;
  std::string title;
  std::string prompt;  // the accept button's text; empty for the platform's own
  std::string message; // shown inside the panel; empty for none
  std::filesystem::path directory;
};

// Save panels confirm before an existing file is chosen; creating folders is allowed.
struct SavePanelOptions {
  std::string title;
  std::string prompt;
  std::string message;
  std::string name; // the proposed file name
  std::filesystem::path directory;
};

struct AlertSheetOptions {
  std::string message;
  std::string informative;
  // Left to right; the first is the default and has the focus. None: one "확인".
  std::vector<std::string> buttons;
};

class Sheets {
public:
  virtual ~Sheets() = default;

  // Each returns the sheet, or null when `parent` already carries one or cannot
  // carry any; the completion then never runs.
  virtual std::shared_ptr<Sheet> beginOpenPanel(SheetParent& parent,
                                                const OpenPanelOptions& options,
                                                SheetCompletion completion) = 0;
  virtual std::shared_ptr<Sheet> beginSavePanel(SheetParent& parent,
                                                const SavePanelOptions& options,
                                                SheetCompletion completion) = 0;
  virtual std::shared_ptr<Sheet> beginAlert(SheetParent& parent, const AlertSheetOptions& options,
                                            SheetCompletion completion) = 0;

  // The open sheet on `parent`, or null.
  virtual std::shared_ptr<Sheet> attachedSheet(const SheetParent& parent) const = 0;
};

} // namespace zindle
