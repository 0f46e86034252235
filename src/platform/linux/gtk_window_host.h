// GtkWindowHost is implemented by every object of ours that stands for a GTK
// toplevel (the panel, a card window), so that platform code can find the window
// behind an interface without knowing the subsystem that made it.
#pragma once

typedef struct _GtkWindow GtkWindow;

namespace zindle {

class GtkWindowHost {
public:
  virtual ~GtkWindowHost() = default;
  virtual GtkWindow* gtkWindow() const = 0;
};

} // namespace zindle
