// The widgets of an attachment preview: a PDF in a ProtectedCopyPDFView, an image
// drawn scaled to fit, text in a read-only ProtectedCopyTextView in monospace, each
// scrolling as it needs. They borrow what PreviewContent holds; wiping a widget
// tree lets go of every document and image in it and empties every text view, and
// must come before the content is cleared.
#pragma once

#include "windows/attachment_preview.h"
#include "windows/protected_copy.h"

typedef struct _GtkWidget GtkWidget;

namespace zindle {

GtkWidget* attachmentPreviewWidget(PreviewContent& content, const ProtectedCopy& copy);
// Whether the widget is a preview image (the compact drop zone shows only those).
bool isPreviewImage(GtkWidget* widget);
void wipePreviewWidgets(GtkWidget* root);

} // namespace zindle
