// The choosers over GTK 3's own file chooser dialog, in Zindle's window. Each is
// modal and transient for the panel, which counts it as an attached sheet until it
// is answered. Both buttons carry our labels whatever the locale, and the
// instruction is a label inside the dialog. An answered chooser hands the keyboard
// back to the panel before it goes (gtk_dialog_focus.h), and its completion runs
// once it has gone. GtkFileChooserNative is not used: its dialog goes before it
// answers, so the window manager would give the keyboard to another application's
// window on the way (and a portal's chooser, for sandboxes, is another program's
// window altogether). A chooser still open when this object goes is closed without
// calling its completion; so is the completion of one that is still going.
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
  void forget(Open& chooser);

  std::list<std::unique_ptr<Open>> open_;
};

} // namespace zindle
