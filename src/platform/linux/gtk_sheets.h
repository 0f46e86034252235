// Sheets over GTK: a file chooser or message dialog, modal for its parent window
// only (it joins the parent's window group, so a card window's sheet leaves the
// panel and the other card windows usable), transient for it and added to the
// application. The response signal runs the completion once; `end` sends a
// response itself, so the completion has run when it returns. A sheet the user
// answered gives the focus back to its parent. Every button carries our own label,
// whatever the locale; a save panel asks in our words before it replaces a file.
// The parent must be a GtkWindowHost.
#pragma once

#include "platform/sheets.h"

#include <map>

typedef struct _GtkApplication GtkApplication;

namespace zindle {

class GtkSheets final : public Sheets {
public:
  explicit GtkSheets(GtkApplication* application) : application_(application) {}
  ~GtkSheets() override;

  std::shared_ptr<Sheet> beginOpenPanel(SheetParent& parent, const OpenPanelOptions& options,
                                        SheetCompletion completion) override;
  std::shared_ptr<Sheet> beginSavePanel(SheetParent& parent, const SavePanelOptions& options,
                                        SheetCompletion completion) override;
  std::shared_ptr<Sheet> beginAlert(SheetParent& parent, const AlertSheetOptions& options,
                                    SheetCompletion completion) override;
  std::shared_ptr<Sheet> attachedSheet(const SheetParent& parent) const override;

  class DialogSheet;

private:
  std::shared_ptr<Sheet> begin(SheetParent& parent, void* dialog, bool confirmReplace,
                               SheetCompletion completion);

  GtkApplication* application_;
  std::map<const SheetParent*, std::weak_ptr<DialogSheet>> open_;
};

} // namespace zindle
