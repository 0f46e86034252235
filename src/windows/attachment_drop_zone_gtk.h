// The drop zone's widget: a rounded box drawn with cairo (dashed, or solid in the
// compact form with a file; thicker and in the accent colour while highlighted)
// holding the hint, the preview host, the placeholder symbol, the choose button and
// in the compact form the name, size and remove button, placed by the frame table
// of NativeAttachmentDropZone. It takes drags of "text/uri-list": the URIs are
// fetched while the drag moves, so the highlight says whether a drop would be
// taken. It draws and feeds a NativeAttachmentDropZone that it borrows until
// detached.
#pragma once

#include "windows/attachment_drop_zone.h"

typedef struct _GtkWidget GtkWidget;

namespace zindle {

struct AttachmentDropZoneWidget {
  static GtkWidget* create(NativeAttachmentDropZone& zone);
  // Shows `preview` (or none) in the preview host and the zone's file state;
  // a preview shown before is wiped and removed.
  static void showPreview(GtkWidget* widget, GtkWidget* preview);
  // Lets go of the zone: the widget shows nothing and takes nothing from now on.
  static void detach(GtkWidget* widget);
  static bool highlighted(GtkWidget* widget);
};

} // namespace zindle
