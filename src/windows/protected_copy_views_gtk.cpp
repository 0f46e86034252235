/*
 * Two GTK widgets, a text view and a PDF drawing area, that send a copy of their selection through
 * a callback when one is set. Each is a GObject subclass whose instance holds one pointer to a C++
 * state object, created in init and deleted in finalize; the static functions at the end reach
 * that state through the widget. The text side overrides GTK's handlers and chains to the parent
 * when it has no callback. The PDF side recomputes page positions from the allocated width on each
 * use, so drawing, hit testing and selection agree after a resize.
 */
#include "windows/protected_copy_views_gtk.h"

#include "base/secret_bytes.h"
#include "platform/linux/glib_ptr.h"

#include <gtk/gtk.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace zindle {
namespace {

// Pixels left below each page, the last one included. The gap is not scaled with the pages.
constexpr double kPageGap = 8;

// The text of a copy GTK or poppler made, which is wiped before it is freed: the
// views show revealed content.
std::string takeText(char* copy) {
  if (!copy)
    return {};
  std::string text(copy);
  // The string stopped at the first NUL, so its size is the length of the C string and the wipe
  // covers each character before the terminator. It has to come before g_free gives the memory
  // back.
  wipeMemory(copy, text.size());
  g_free(copy);
  return text;
}

// ---- text view -------------------------------------------------------------------

struct TextViewState {
  ProtectedCopy copy;
  bool singleLine = false;
  // True while this view has taken its buffer's selection off PRIMARY. GTK counts additions and
  // removals per clipboard, so the flag keeps each removal paired with one addition.
  bool primaryRemoved = false;
};

typedef struct {
  GtkTextView parent;
  // Owned by the instance. It is a pointer because GObject hands out zeroed raw memory and runs no
  // C++ constructors on it.
  TextViewState* state;
} ZindleProtectedText;
typedef struct {
  GtkTextViewClass parent;
} ZindleProtectedTextClass;

// Generates the get_type function and the parent_class pointer that the overrides chain through;
// it expects the class_init and init functions further down under exactly these names.
G_DEFINE_TYPE(ZindleProtectedText, zindle_protected_text, GTK_TYPE_TEXT_VIEW)

TextViewState& textState(GtkWidget* widget) {
  // The cast is unchecked, so the widget must really be of this type; isA answers that for a
  // widget of unknown origin.
  return *reinterpret_cast<ZindleProtectedText*>(widget)->state;
}

std::string selectedText(GtkTextView* view) {
  GtkTextIter start, end;
  if (!gtk_text_buffer_get_selection_bounds(gtk_text_view_get_buffer(view), &start, &end))
    return {};
  return takeText(gtk_text_iter_get_text(&start, &end));
}

// True only when the callback ran and answered true. Without a callback or a selection it is not
// called at all.
bool copyProtectedSelection(GtkTextView* view) {
  const TextViewState& state = textState(GTK_WIDGET(view));
  if (!state.copy)
    return false;
  std::string text = selectedText(view);
  if (text.empty())
    return false;
  // Calling a local copy keeps the function alive even if the callback replaces or clears this
  // view's callback while it runs.
  const ProtectedCopy copy = state.copy;
  const bool copied = copy(text);
  // Wiped whatever the answer was, so a callback that needs the text later has to keep its own
  // copy.
  wipeString(text);
  return copied;
}

void syncPrimary(GtkWidget* widget) {
  TextViewState& state = textState(widget);
  // GTK adds the selection to PRIMARY when the view is realized, so before that there is nothing
  // to remove. textRealize calls again once there is.
  if (!gtk_widget_get_realized(widget))
    return;
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
  GtkClipboard* primary = gtk_widget_get_clipboard(widget, GDK_SELECTION_PRIMARY);
  const bool remove = static_cast<bool>(state.copy);
  // Both branches look at the flag, so repeated calls change nothing: a second callback set over a
  // first one does not remove the clipboard twice.
  if (remove && !state.primaryRemoved) {
    gtk_text_buffer_remove_selection_clipboard(buffer, primary);
    state.primaryRemoved = true;
  } else if (!remove && state.primaryRemoved) {
    gtk_text_buffer_add_selection_clipboard(buffer, primary);
    state.primaryRemoved = false;
  }
}

void textCopy(GtkTextView* view) {
  if (!textState(GTK_WIDGET(view)).copy)
    return GTK_TEXT_VIEW_CLASS(zindle_protected_text_parent_class)->copy_clipboard(view);
  copyProtectedSelection(view);
}

void textCut(GtkTextView* view) {
  if (!textState(GTK_WIDGET(view)).copy)
    return GTK_TEXT_VIEW_CLASS(zindle_protected_text_parent_class)->cut_clipboard(view);
  // Editability is tested first, so Cut in a read-only view never reaches the callback. The
  // deletion waits for a true answer; a refused copy leaves the text where it was.
  if (!gtk_text_view_get_editable(view) || !copyProtectedSelection(view))
    return;
  gtk_text_buffer_delete_selection(gtk_text_view_get_buffer(view), TRUE, TRUE);
}

void textRealize(GtkWidget* widget) {
  GTK_WIDGET_CLASS(zindle_protected_text_parent_class)->realize(widget);
  // GTK's realize has just handed the buffer's selection to PRIMARY.
  textState(widget).primaryRemoved = false;
  // Each realize adds the selection to PRIMARY anew, so a view that already has its callback must
  // be taken off again here.
  syncPrimary(widget);
}

void textUnrealize(GtkWidget* widget) {
  TextViewState& state = textState(widget);
  if (state.primaryRemoved) {
    // GTK's unrealize removes the clipboard it added; give it back first.
    gtk_text_buffer_add_selection_clipboard(
        gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)),
        gtk_widget_get_clipboard(widget, GDK_SELECTION_PRIMARY));
    state.primaryRemoved = false;
  }
  GTK_WIDGET_CLASS(zindle_protected_text_parent_class)->unrealize(widget);
}

void textDragDataGet(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info,
                     guint time) {
  // Returning with `data` unfilled gives the drop target no text; the parent's handler would write
  // the selection into it.
  if (textState(widget).copy)
    return; // a drag of protected text carries nothing
  GTK_WIDGET_CLASS(zindle_protected_text_parent_class)
      ->drag_data_get(widget, context, data, info, time);
}

gboolean textKeyPress(GtkWidget* widget, GdkEventKey* event) {
  // FALSE lets GTK pass the key on, for example to a default button. Modifiers are not looked at,
  // so Shift+Return is passed on too.
  if (textState(widget).singleLine &&
      (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter))
    return FALSE; // the window's
  return GTK_WIDGET_CLASS(zindle_protected_text_parent_class)->key_press_event(widget, event);
}

// Connected to the buffer's insert-text signal, this runs before GTK's default handler puts the
// text in, which is what lets it swap the text.
void singleLineInsert(GtkTextBuffer* buffer, GtkTextIter* location, gchar* text, gint length,
                      gpointer) {
  const std::string_view inserted(text, length < 0 ? std::strlen(text) : length);
  // Text without line breaks goes on to the default handler. This also ends the recursion, because
  // the insertion below emits the same signal again with the breaks gone.
  if (inserted.find_first_of("\r\n") == std::string_view::npos)
    return;
  std::string flat(inserted);
  // Bytes are replaced one for one, so "a\r\nb" becomes "a", two spaces and "b". UTF-8 never uses
  // these two byte values inside a longer character.
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  std::replace(flat.begin(), flat.end(), '\r', ' ');
  // Stops the original emission, or the unflattened text would be inserted as well. The nested
  // insert works on the caller's own iterator, so GTK leaves that valid past the new text.
  g_signal_stop_emission_by_name(buffer, "insert-text");
  gtk_text_buffer_insert(buffer, location, flat.c_str(), static_cast<int>(flat.size()));
}

void textFinalize(GObject* object) {
  delete reinterpret_cast<ZindleProtectedText*>(object)->state;
  G_OBJECT_CLASS(zindle_protected_text_parent_class)->finalize(object);
}

void zindle_protected_text_class_init(ZindleProtectedTextClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = textFinalize;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->realize = textRealize;
  widget->unrealize = textUnrealize;
  widget->drag_data_get = textDragDataGet;
  widget->key_press_event = textKeyPress;
  GTK_TEXT_VIEW_CLASS(klass)->copy_clipboard = textCopy;
  GTK_TEXT_VIEW_CLASS(klass)->cut_clipboard = textCut;
}

void zindle_protected_text_init(ZindleProtectedText* self) {
  // Instance init runs inside g_object_new, so the state exists by the time create touches it.
  self->state = new TextViewState();
}

// ---- PDF view --------------------------------------------------------------------

struct PdfState {
  ProtectedCopy copy;
  GObjectPtr<PopplerDocument> document;
  // The vector index is the page number used throughout. Declared after the document, the pages
  // are destroyed before it.
  std::vector<GObjectPtr<PopplerPage>> pages;
  // An index into `pages`, or -1 for no selection. Readers test only for a negative value before
  // indexing.
  int selectionPage = -1;
  // In page points, with the corners in the order the drag made them: x1 may be greater than x2,
  // and y1 than y2.
  PopplerRectangle selection{};
  bool selecting = false;
};

typedef struct {
  GtkDrawingArea parent;
  PdfState* state;
} ZindleProtectedPdf;
typedef struct {
  GtkDrawingAreaClass parent;
} ZindleProtectedPdfClass;

G_DEFINE_TYPE(ZindleProtectedPdf, zindle_protected_pdf, GTK_TYPE_DRAWING_AREA)

PdfState& pdfState(GtkWidget* widget) {
  return *reinterpret_cast<ZindleProtectedPdf*>(widget)->state;
}

// Pixels per page point that make this page fill the widget's width: 600 points in 900 pixels give
// 1.5. Pages of different widths get different scales. The fallback of 1.0 also keeps the result
// above zero for the divisions in pageAt and pdfMotion.
double scaleOf(GtkWidget* widget, PopplerPage* page) {
  double width = 0, height = 0;
  poppler_page_get_size(page, &width, &height);
  const int allocated = gtk_widget_get_allocated_width(widget);
  return width > 0 && allocated > 0 ? allocated / width : 1.0;
}

// The top of each page and the document's height at the current width.
std::vector<double> pageTops(GtkWidget* widget, double* total) {
  PdfState& state = pdfState(widget);
  std::vector<double> tops;
  double y = 0;
  for (const auto& page : state.pages) {
    tops.push_back(y);
    double width = 0, height = 0;
    poppler_page_get_size(page.get(), &width, &height);
    // Two pages of 600 by 800 points in a 900 pixel wide widget have their tops at 0 and 1208, and
    // a total of 2416.
    y += height * scaleOf(widget, page.get()) + kPageGap;
  }
  if (total)
    *total = y;
  return tops;
}

void updateHeight(GtkWidget* widget) {
  double total = 0;
  pageTops(widget, &total);
  // The -1 leaves the width to the container. Rounding up keeps the last fraction of a pixel
  // inside the widget.
  gtk_widget_set_size_request(widget, -1, static_cast<int>(std::ceil(total)));
}

gboolean pdfDraw(GtkWidget* widget, cairo_t* cr) {
  PdfState& state = pdfState(widget);
  GdkRectangle clip;
  if (!gdk_cairo_get_clip_rectangle(cr, &clip))
    clip = {0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
  const std::vector<double> tops = pageTops(widget, nullptr);
  for (std::size_t i = 0; i < state.pages.size(); ++i) {
    PopplerPage* page = state.pages[i].get();
    double width = 0, height = 0;
    poppler_page_get_size(page, &width, &height);
    const double scale = scaleOf(widget, page);
    // Pages wholly above or below the clip are skipped, so scrolling a long document renders just
    // the pages in sight.
    if (tops[i] > clip.y + clip.height || tops[i] + height * scale < clip.y)
      continue;
    cairo_save(cr);
    cairo_translate(cr, 0, tops[i]);
    cairo_scale(cr, scale, scale);
    // Poppler paints no paper of its own, so the page is filled with white first.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    poppler_page_render(page, cr);
    if (static_cast<int>(i) == state.selectionPage) {
      PopplerColor glyph{0, 0, 0}, background{0x3300, 0x6600, 0xcc00};
      // The selection is in page points, so it is drawn while the page's translation and scale are
      // still in force.
      poppler_page_render_selection(page, cr, &state.selection, nullptr, POPPLER_SELECTION_GLYPH,
                                    &glyph, &background);
    }
    cairo_restore(cr);
  }
  return FALSE;
}

// The page under `y` and the point in its coordinates.
int pageAt(GtkWidget* widget, double x, double y, double* px, double* py) {
  PdfState& state = pdfState(widget);
  const std::vector<double> tops = pageTops(widget, nullptr);
  // Searching from the last page up, the first top at or above `y` wins. The gap below a page
  // therefore belongs to that page. With tops 0 and 1208 and scale 1.5, y = 1508 is 200 points
  // down page 1.
  for (std::size_t i = state.pages.size(); i-- > 0;) {
    if (y >= tops[i]) {
      const double scale = scaleOf(widget, state.pages[i].get());
      *px = x / scale;
      *py = (y - tops[i]) / scale;
      return static_cast<int>(i);
    }
  }
  return -1;
}

gboolean pdfPress(GtkWidget* widget, GdkEventButton* event) {
  gtk_widget_grab_focus(widget);
  // A double click also delivers GDK_2BUTTON_PRESS, which is left alone here.
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS)
    return FALSE;
  PdfState& state = pdfState(widget);
  double px = 0, py = 0;
  state.selectionPage = pageAt(widget, event->x, event->y, &px, &py);
  // Both corners start at the pointer and pdfMotion moves only the second. A press that hits no
  // page drops the old selection.
  state.selection = {px, py, px, py};
  state.selecting = state.selectionPage >= 0;
  gtk_widget_queue_draw(widget);
  return TRUE;
}

gboolean pdfMotion(GtkWidget* widget, GdkEventMotion* event) {
  PdfState& state = pdfState(widget);
  if (!state.selecting)
    return FALSE;
  const std::vector<double> tops = pageTops(widget, nullptr);
  // The page where the press landed stays the reference, so a drag over a neighbouring page still
  // selects on the first one.
  const double scale = scaleOf(widget, state.pages[state.selectionPage].get());
  state.selection.x2 = event->x / scale;
  state.selection.y2 = (event->y - tops[state.selectionPage]) / scale;
  gtk_widget_queue_draw(widget);
  return TRUE;
}

gboolean pdfRelease(GtkWidget* widget, GdkEventButton*) {
  pdfState(widget).selecting = false;
  return FALSE;
}

gboolean pdfKeyPress(GtkWidget* widget, GdkEventKey* event) {
  const bool control = event->state & GDK_CONTROL_MASK;
  if (!control ||
      (event->keyval != GDK_KEY_c && event->keyval != GDK_KEY_C && event->keyval != GDK_KEY_Insert))
    return FALSE;
  std::string text = ProtectedCopyPDFView::selectedText(widget);
  const ProtectedCopy copy = pdfState(widget).copy;
  // When a callback is set, its answer is ignored and the clipboard branch is out of reach, so a
  // refusal cannot fall back to a plain copy.
  if (copy) {
    if (!text.empty())
      copy(text);
  } else if (!text.empty()) {
    gtk_clipboard_set_text(gtk_widget_get_clipboard(widget, GDK_SELECTION_CLIPBOARD), text.c_str(),
                           static_cast<int>(text.size()));
  }
  wipeString(text);
  return TRUE;
}

void pdfSizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  const int before = gtk_widget_get_allocated_width(widget);
  GTK_WIDGET_CLASS(zindle_protected_pdf_parent_class)->size_allocate(widget, allocation);
  // The size request made by updateHeight leads to another allocation. That one has the same
  // width, so the cycle ends there.
  if (before != allocation->width)
    updateHeight(widget);
}

void pdfFinalize(GObject* object) {
  delete reinterpret_cast<ZindleProtectedPdf*>(object)->state;
  G_OBJECT_CLASS(zindle_protected_pdf_parent_class)->finalize(object);
}

void zindle_protected_pdf_class_init(ZindleProtectedPdfClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = pdfFinalize;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->draw = pdfDraw;
  widget->button_press_event = pdfPress;
  widget->motion_notify_event = pdfMotion;
  widget->button_release_event = pdfRelease;
  widget->key_press_event = pdfKeyPress;
  widget->size_allocate = pdfSizeAllocate;
}

void zindle_protected_pdf_init(ZindleProtectedPdf* self) {
  self->state = new PdfState();
  GtkWidget* widget = GTK_WIDGET(self);
  gtk_widget_set_can_focus(widget, TRUE);
  // A drawing area receives no button events unless it asks. The button-1 mask asks for motion
  // only while the primary button is held.
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                    GDK_BUTTON1_MOTION_MASK | GDK_KEY_PRESS_MASK);
}

} // namespace

GtkWidget* ProtectedCopyTextView::create(bool singleLine) {
  GtkWidget* view = GTK_WIDGET(g_object_new(zindle_protected_text_get_type(), nullptr));
  textState(view).singleLine = singleLine;
  if (singleLine) {
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_NONE);
    gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(view), FALSE);
    // The handler belongs to the buffer the view has now. Text set through setText passes through
    // it too, so its line breaks also become spaces.
    g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "insert-text",
                     G_CALLBACK(singleLineInsert), nullptr);
  }
  return view;
}

bool ProtectedCopyTextView::isA(GtkWidget* widget) {
  return G_TYPE_CHECK_INSTANCE_TYPE(widget, zindle_protected_text_get_type());
}

void ProtectedCopyTextView::setProtectedCopy(GtkWidget* view, ProtectedCopy copy) {
  // Stored before the sync, which reads it to decide whether PRIMARY is given up or taken back.
  textState(view).copy = std::move(copy);
  syncPrimary(view);
}

void ProtectedCopyTextView::wipe(GtkWidget* view) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  gtk_text_buffer_set_text(buffer, "", 0);
}

std::string ProtectedCopyTextView::text(GtkWidget* view) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  return takeText(gtk_text_buffer_get_text(buffer, &start, &end, TRUE));
}

void ProtectedCopyTextView::setText(GtkWidget* view, const std::string& text) {
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(),
                           static_cast<int>(text.size()));
}

GtkWidget* ProtectedCopyPDFView::create() {
  return GTK_WIDGET(g_object_new(zindle_protected_pdf_get_type(), nullptr));
}

bool ProtectedCopyPDFView::isA(GtkWidget* widget) {
  return G_TYPE_CHECK_INSTANCE_TYPE(widget, zindle_protected_pdf_get_type());
}

void ProtectedCopyPDFView::setProtectedCopy(GtkWidget* view, ProtectedCopy copy) {
  pdfState(view).copy = std::move(copy);
}

void ProtectedCopyPDFView::setDocument(GtkWidget* view, PopplerDocument* document) {
  PdfState& state = pdfState(view);
  state.pages.clear();
  state.selectionPage = -1;
  state.document = retained(document);
  if (document) {
    const int count = poppler_document_get_n_pages(document);
    for (int i = 0; i < count; ++i)
      state.pages.emplace_back(poppler_document_get_page(document, i));
  }
  updateHeight(view);
  gtk_widget_queue_draw(view);
}

PopplerDocument* ProtectedCopyPDFView::document(GtkWidget* view) {
  return pdfState(view).document.get();
}

void ProtectedCopyPDFView::select(GtkWidget* view, int page, double x1, double y1, double x2,
                                  double y2) {
  PdfState& state = pdfState(view);
  // A page out of range leaves the earlier selection as it is.
  if (page < 0 || page >= static_cast<int>(state.pages.size()))
    return;
  state.selectionPage = page;
  state.selection = {x1, y1, x2, y2};
  gtk_widget_queue_draw(view);
}

std::string ProtectedCopyPDFView::selectedText(GtkWidget* view) {
  PdfState& state = pdfState(view);
  if (state.selectionPage < 0)
    return {};
  // Only a copy is put in order, because pdfMotion still needs the real starting corner. A drag
  // from (300, 200) to (100, 50) is read as x 100 to 300 and y 50 to 200.
  PopplerRectangle area = state.selection;
  if (area.x1 > area.x2)
    std::swap(area.x1, area.x2);
  if (area.y1 > area.y2)
    std::swap(area.y1, area.y2);
  return takeText(poppler_page_get_selected_text(state.pages[state.selectionPage].get(),
                                                 POPPLER_SELECTION_GLYPH, &area));
}

// The reverse of pageAt: a point `p` down the page lies at y + p * scale in the widget. A page
// past the end gives 0 and 1.
void ProtectedCopyPDFView::pageOrigin(GtkWidget* view, int page, double* y, double* scale) {
  const std::vector<double> tops = pageTops(view, nullptr);
  PdfState& state = pdfState(view);
  *y = page < static_cast<int>(tops.size()) ? tops[page] : 0;
  *scale = page < static_cast<int>(state.pages.size()) ? scaleOf(view, state.pages[page].get()) : 1;
}

} // namespace zindle
