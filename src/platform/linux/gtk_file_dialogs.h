// The choosers over GTK 3's GtkFileChooserNative: the desktop portal's chooser
// where GTK uses the portal (sandboxes, GTK_USE_PORTAL=1), GTK's own dialog
// elsewhere. Each is modal and transient for the panel, which counts it as an
// attached sheet while it is open. The native chooser has no line for a message
// of the caller's, so the message is its title. A chooser still open when this
// object goes is closed without calling its completion.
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

  void chooseFolder(PanelWindow& parent, const std::string& message,
                    Completion completion) override;

  struct Open;

private:
  void close(Open& chooser);

  std::list<std::unique_ptr<Open>> open_;
};

} // namespace zindle
