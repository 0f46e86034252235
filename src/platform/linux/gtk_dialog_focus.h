// How a dialog the user is in goes without the window manager handing the keyboard
// to another application's window on the way. Once the dialog is unmapped while it
// has the focus, the window manager picks a window of its own choosing (under
// Openbox the last one it may give the focus to by itself, which the panel, kept out
// of the taskbar, is not), and the application counts as left. So the window the
// user goes back to is asked for the focus first, and the dialog goes once the focus
// has left it. A modal dialog stops being modal before that, or the window manager
// would give the focus asked for its parent to the dialog itself. Nothing may take
// the dialog down sooner, neither its parent closing nor GTK when it is closed by
// Escape: a window manager takes requests about a window already gone as void
// (Openbox drops them), so it would still count the dialog as modal, give it the
// focus asked for the window the user goes back to (by way of a card window, which
// Openbox takes as transient for the whole application, for the panel too) and fall
// back to another application's window once it went.
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace zindle {

// Keeps GTK from destroying `dialog` at once when it is closed (Escape, the window's
// close button): it still answers, with GTK_RESPONSE_DELETE_EVENT, and then goes as
// an answered dialog does. Called before the dialog shows.
void keepDialogOnClose(GtkWidget* dialog);
// Whether the keyboard is in `dialog`: as GTK knows it, or as the X server already
// does while GTK has not heard of it yet (a click right after the dialog appeared).
bool dialogHasFocus(GtkWidget* dialog);
// Stops `dialog` being modal, to the window manager too, and lets it outlive its
// parent; whether the user is in it.
bool releaseDialog(GtkWidget* dialog);
// Destroys `dialog` once the focus has left it (at once when it has not got it; at
// the latest after a second); again while it waits changes nothing.
void destroyDialogOnceLeft(GtkWidget* dialog);

} // namespace zindle
