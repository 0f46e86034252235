/*
 * Holds at most one open chooser, from chooseFolder() until answer() delivers the result. Opening
 * a second one or answering none throws, so a test fails at the wrong call. The parent panel is
 * kept by pointer and must live until the answer.
 */
#include "support/fake_file_dialogs.h"

#include "support/fake_panel_window.h"

#include <stdexcept>

namespace zindle::test {

void FakeFileDialogs::chooseFolder(PanelWindow& parent, const FolderChoice& choice,
                                   Completion completion) {
  // A panel shows one sheet at a time; a second one is the caller's fault.
  if (open_)
    throw std::logic_error("a chooser is already open");
  messages.push_back(choice.message);
  choices.push_back(choice);
  if (events)
    events->push_back("dialogs.chooseFolder");
  if (auto* panel = dynamic_cast<FakePanelWindow*>(&parent))
    ++panel->attachedSheets;
  open_ = Open{&parent, std::move(completion)};
}

void FakeFileDialogs::answer(std::optional<std::filesystem::path> chosen) {
  if (!open_)
    throw std::logic_error("no chooser is open");
  Open open = std::move(*open_);
  // Cleared before the completion runs, so that the completion can open another chooser without
  // hitting the throw.
  open_.reset();
  if (auto* panel = dynamic_cast<FakePanelWindow*>(open.parent))
    --panel->attachedSheets;
  if (open.completion)
    open.completion(std::move(chosen));
}

} // namespace zindle::test
