// Choosers without a desktop. A chooser opened on a FakePanelWindow counts as one
// of its attached sheets until a test answers it as the user would; the
// completion then runs at once.
#pragma once

#include "platform/file_dialogs.h"

#include <optional>
#include <string>
#include <vector>

namespace zindle::test {

class FakeFileDialogs : public FileDialogs {
public:
  void chooseFolder(PanelWindow& parent, const FolderChoice& choice,
                    Completion completion) override;

  bool isOpen() const { return open_.has_value(); }
  // Answers the open chooser with `chosen`, or as cancelled when it is nothing.
  void answer(std::optional<std::filesystem::path> chosen);

  // The messages of every chooser opened, in order, and all they said.
  std::vector<std::string> messages;
  std::vector<FolderChoice> choices;
  std::vector<std::string>* events = nullptr; // "dialogs.chooseFolder"

private:
  struct Open {
    PanelWindow* parent;
    Completion completion;
  };
  std::optional<Open> open_;
};

} // namespace zindle::test
