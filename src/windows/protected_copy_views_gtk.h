// ProtectedCopyTextView and ProtectedCopyPDFView show card text and PDF pages with
// copying under control. Without a protected copy they behave as plain views.
// With one, no route puts the selection on a clipboard directly: Copy and Cut (keys
// and context menu) hand the selected text to the callback, which alone decides;
// Cut removes the selection only in an editable view whose callback answered true;
// a drag of the selection carries nothing; the text view gives up the PRIMARY
// selection while it is realized (and takes it back when the callback is unset).
// The PDF view draws a document's pages fitted to its width, selects with the
// pointer, has no drag source and never claims PRIMARY; its Ctrl+C copies to the
// CLIPBOARD only when it has no callback.
#pragma once

#include "windows/protected_copy.h"

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _PopplerDocument PopplerDocument;

namespace zindle {

struct ProtectedCopyTextView {
  // A new text view; `singleLine` keeps it to one line (Return is left to the
  // window and pasted line breaks become spaces).
  static GtkWidget* create(bool singleLine = false);
  static bool isA(GtkWidget* widget);
  static void setProtectedCopy(GtkWidget* view, ProtectedCopy copy);
  // Empties the view (and, being GTK 3, there is no undo to clear).
  static void wipe(GtkWidget* view);
  // The view's whole text; GTK's copy of it is wiped, the caller wipes the result.
  static std::string text(GtkWidget* view);
  static void setText(GtkWidget* view, const std::string& text);
};

struct ProtectedCopyPDFView {
  static GtkWidget* create();
  static bool isA(GtkWidget* widget);
  static void setProtectedCopy(GtkWidget* view, ProtectedCopy copy);
  // Shows `document` (a reference is taken), or nothing.
  static void setDocument(GtkWidget* view, PopplerDocument* document);
  static PopplerDocument* document(GtkWidget* view);
  // Selects the text of `page` within the rectangle (page points), as a drag would.
  static void select(GtkWidget* view, int page, double x1, double y1, double x2, double y2);
  static std::string selectedText(GtkWidget* view);
  // Where page `page`'s top-left corner is drawn, and at what scale.
  static void pageOrigin(GtkWidget* view, int page, double* y, double* scale);
};

} // namespace zindle
