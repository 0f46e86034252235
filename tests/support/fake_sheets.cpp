/*
 * Stands in for choosers and alerts attached to a parent, letting a test give the answer. The
 * three begin calls share one path that allows a single open sheet per parent, then store their
 * options on the new sheet. Sheets stay in `begun` after being answered, so a test can still
 * inspect them.
 */
#include "support/fake_sheets.h"

namespace zindle::test {

FakeSheet::~FakeSheet() = default;

void FakeSheet::answer(long response, std::vector<std::filesystem::path> paths) {
  if (!open_)
    return;
  // Closed before the completion runs, so that the completion may begin another sheet on the same
  // parent. A second answer is ignored.
  open_ = false;
  responses.push_back(response);
  auto completion = std::move(completion_);
  if (completion)
    completion(response, std::move(paths));
}

std::shared_ptr<FakeSheet> FakeSheets::begin(FakeSheet::Kind kind, SheetParent& parent,
                                             SheetCompletion completion) {
  // With a sheet already open on the parent, the caller gets null and its completion is dropped
  // without being called.
  if (attachedSheet(parent))
    return nullptr;
  auto sheet = std::make_shared<FakeSheet>(kind, parent, std::move(completion));
  begun.push_back(sheet);
  return sheet;
}

std::shared_ptr<Sheet> FakeSheets::beginOpenPanel(SheetParent& parent,
                                                  const OpenPanelOptions& options,
                                                  SheetCompletion completion) {
  auto sheet = begin(FakeSheet::Kind::openPanel, parent, std::move(completion));
  if (sheet)
    sheet->openOptions = options;
  return sheet;
}

std::shared_ptr<Sheet> FakeSheets::beginSavePanel(SheetParent& parent,
                                                  const SavePanelOptions& options,
                                                  SheetCompletion completion) {
  auto sheet = begin(FakeSheet::Kind::savePanel, parent, std::move(completion));
  if (sheet)
    sheet->saveOptions = options;
  return sheet;
}

std::shared_ptr<Sheet> FakeSheets::beginAlert(SheetParent& parent, const AlertSheetOptions& options,
                                              SheetCompletion completion) {
  auto sheet = begin(FakeSheet::Kind::alert, parent, std::move(completion));
  if (sheet)
    sheet->alertOptions = options;
  return sheet;
}

std::shared_ptr<Sheet> FakeSheets::attachedSheet(const SheetParent& parent) const {
  for (const auto& sheet : begun) {
    // Parents are compared by address, and answered sheets still in the list are passed over.
    if (sheet->parent == &parent && sheet->isOpen())
      return sheet;
  }
  return nullptr;
}

} // namespace zindle::test
