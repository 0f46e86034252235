// The choosers over GTK 3's GtkFileChooserNative: the desktop portal's chooser
// where GTK uses the portal (sandboxes, GTK_USE_PORTAL=1), GTK's own dialog
// elsewhere. Each is modal and transient for the panel, which counts it as an
// attached sheet while it is open. Both buttons carry our labels whatever the
// locale. The instruction is a label inside GTK's dialog; a portal's chooser takes
// no widget of ours and shows only the title. An answered chooser gives the focus
// back to the panel. A chooser still open when this object goes is closed without
// calling its completion.
#pragma once

#include "platform/file_dialogs.h"

#include <list>
#include <memory>

namespace zindle {

class GtkFileDialogs final : public FileDialogs {
public:
  GtkFileDialogs();
  ~GtkFileDialogs() override;
  GtkFileDialogs(const GtkFileDialogs&) = delete;
  GtkFileDialogs& operator=(const GtkFileDialogs&) = delete;

  void chooseFolder(PanelWindow& parent, const FolderChoice& choice,
                    Completion completion) override;

  struct Open;

private:
  void close(Open& chooser);

  std::list<std::unique_ptr<Open>> open_;
};

} // namespace zindle
