// How a dialog the user is in goes without the window manager handing the keyboard
// to another application's window on the way. Once the dialog is unmapped while it
// has the focus, the window manager picks a window of its own choosing (under
// Openbox the last one it may give the focus to by itself, which the panel, kept out
// of the taskbar, is not), and the application counts as left. So the window the
// user goes back to is asked for the focus first, and the dialog goes once the focus
// has left it. A modal dialog stops being modal before that, or the window manager
// would give the focus asked for its parent to the dialog itself.
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace zindle {

// Whether the keyboard is in `dialog`: as GTK knows it, or as the X server already
// does while GTK has not heard of it yet (a click right after the dialog appeared).
bool dialogHasFocus(GtkWidget* dialog);
// Stops `dialog` being modal, to the window manager too; whether the user is in it.
bool releaseDialog(GtkWidget* dialog);
// Destroys `dialog` once the focus has left it (at once when it has not got it; at
// the latest after a second).
void destroyDialogOnceLeft(GtkWidget* dialog);

} // namespace zindle
