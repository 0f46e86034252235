// Sheets that are recorded instead of shown. A test answers one as the user would
// (`answer`), or the program ends it (`end`); either runs its completion once.
#pragma once

#include "platform/sheets.h"

#include <string>
#include <vector>

namespace zindle::test {

class FakeSheet : public Sheet {
public:
  enum class Kind { openPanel, savePanel, alert };

  FakeSheet(Kind kind, const SheetParent& parent, SheetCompletion completion)
      : kind(kind), parent(&parent), completion_(std::move(completion)) {}
  ~FakeSheet() override;

  void end(long response) override { answer(response, {}); }
  bool isOpen() const override { return open_; }
  // The user's answer, with the chosen paths.
  void answer(long response, std::vector<std::filesystem::path> paths);

  Kind kind;
  const SheetParent* parent;
  OpenPanelOptions openOptions;
  SavePanelOptions saveOptions;
  AlertSheetOptions alertOptions;
  std::vector<long> responses; // what ended it

private:
  SheetCompletion completion_;
  bool open_ = true;
};

class FakeSheets : public Sheets {
public:
  std::shared_ptr<Sheet> beginOpenPanel(SheetParent& parent, const OpenPanelOptions& options,
                                        SheetCompletion completion) override;
  std::shared_ptr<Sheet> beginSavePanel(SheetParent& parent, const SavePanelOptions& options,
                                        SheetCompletion completion) override;
  std::shared_ptr<Sheet> beginAlert(SheetParent& parent, const AlertSheetOptions& options,
                                    SheetCompletion completion) override;
  std::shared_ptr<Sheet> attachedSheet(const SheetParent& parent) const override;

  // Every sheet begun, in order.
  std::vector<std::shared_ptr<FakeSheet>> begun;

private:
  std::shared_ptr<FakeSheet> begin(FakeSheet::Kind kind, SheetParent& parent,
                                   SheetCompletion completion);
};

} // namespace zindle::test
