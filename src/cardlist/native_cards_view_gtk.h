// The native card list over GTK 3: a layer of the panel's overlay just below the
// privacy shield (GtkPanelWindow::addListLayer), holding a GtkLayout with absolute
// frames, one logical pixel per point: a GtkScrolledWindow whose document is
// another GtkLayout with the rows, the toolbar and the notice. Widgets exist only
// for the rows in or near the visible band; a row leaving it is wiped and goes back
// to a pool that later rows reuse, so no widget is freed inside its own signal. The
// list has a light and a dark palette of its own and takes the dark one when the
// desktop asks for a theme's dark variant, as the page does. Card text is set only
// through plain-text setters. The body is a ProtectedCopyTextView whose copy hands
// the UTF-16 range to the list; it never claims PRIMARY, and the placeholder of an
// empty memo cannot be selected. Reordering drags begin on the document, stay in
// the application and only move; the document accepts only its own drags. Screen
// readers see the document as a list whose items are the rows in their order on
// screen, each control named after its card; the notice has the ATK alert role (GTK
// 3 has no announcements). Each card is a focus stop of its own, drawn with the
// page's focus ring, before its controls. Tab runs through the cards in their
// order, from the first or the last, scrolling each into sight (which makes its
// row), then the toolbar; past either end the view is told, and the focus stays
// until the page has taken it on. A focus the list loses to a row or a button that
// went away goes to the card that took the row's place. While the list shows,
// Ctrl+N anywhere in the panel opens the add form, as the toolbar's add button
// does, Ctrl+F outside the page goes to the page's search, and Alt+↑/↓ moves the
// card the focus is in.
#pragma once

#include "cardlist/native_cards_surface.h"
#include "cardlist/native_cards_view.h"
#include "platform/linux/pango_text_measurer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace zindle {

class GtkPanelWindow;

class GtkNativeCardsSurface final : public NativeCardsSurface {
public:
  GtkNativeCardsSurface(GtkPanelWindow& panel, NativeCardsView& view, std::string fontFamily);
  ~GtkNativeCardsSurface() override;
  GtkNativeCardsSurface(const GtkNativeCardsSurface&) = delete;
  GtkNativeCardsSurface& operator=(const GtkNativeCardsSurface&) = delete;

  void setFrame(const Rect& frame) override;
  void setHidden(bool hidden) override;
  bool isHidden() const override;
  Size size() const override { return frame_.size(); }
  void render() override;
  void popUpMenu(const Menu& menu, Point point, std::function<void()> dismissed) override;
  bool takeFocus(bool forward) override;
  void releaseFocus() override;
  // Whether the window's focus widget lies in the list.
  bool hasFocus() const;

  // The Adwaita symbolic icon of a symbol name of the list.
  static const char* iconName(const std::string& symbol);

  GtkWidget* root() const { return root_; }
  GtkWidget* scroller() const { return scroller_; }
  GtkWidget* document() const { return document_; }
  GtkWidget* notice() const { return notice_; }
  GtkWidget* emptyLabel() const { return empty_; }
  GtkWidget* toolbarButton(NativeToolbarButton button) const;
  // The widget of a shown row, or of one of its parts; null without one.
  GtkWidget* rowWidget(const std::string& id) const;
  GtkWidget* rowPart(const std::string& id, NativeCardPart part) const;
  // Rows with widgets now, and row widgets made in all.
  std::size_t shownRows() const { return active_.size(); }
  std::size_t madeRows() const { return made_; }
  // The id a drag of the document carries while one runs.
  const std::string& draggedID() const { return dragID_; }
  bool dark() const { return dark_; }
  // The document's children as screen readers list them: the empty list's text
  // while it shows, then the shown rows in their order on screen.
  std::vector<GtkWidget*> listedWidgets() const;

  struct Row;
  struct Signals;
  // The colours it draws in now.
  struct Palette;
  const Palette& palette() const;

private:
  void renderRows();
  Row& acquire(const std::string& id);
  void release(std::unique_ptr<Row> row);
  void apply(Row& row, const NativeCardRow& model, const Rect& frame);
  void beginDrag(Row& row, double x, double y);
  // Tab among the rows: on from the focused one, or into the first or last card.
  bool focusRow(bool forward);
  // The id of the row the focus is in, or none.
  std::string rowWithFocus() const;
  // After a render took the focus away with the row or the button that held it.
  void settleFocus(const std::string& heldRow, const std::vector<std::string>& before);
  // Scrolls the row of `id` into sight, which makes its widgets; null without one.
  GtkWidget* rowInSight(const std::string& id);
  void followTheme();

  GtkPanelWindow& panel_;
  NativeCardsView& view_;
  std::string family_;
  Rect frame_;
  GtkWidget* root_;     // a reference of our own
  GtkWidget* scroller_; // the rest belong to root_
  GtkWidget* document_;
  GtkWidget* toolbar_;
  GtkWidget* notice_;
  GtkWidget* empty_;
  std::vector<GtkWidget*> toolbarButtons_;
  std::map<std::string, std::unique_ptr<Row>> active_;
  std::vector<std::unique_ptr<Row>> pool_;
  std::vector<GtkWidget*> listedRows_; // the shown rows' boxes in their order
  std::size_t made_ = 0;
  std::string dragID_;
  bool rendering_ = false;
  bool dark_ = false;
  // The rows' order at the last render, and where the focused row stood then.
  std::vector<std::string> shownOrder_;
  std::string focusedRow_;
  double focusedTop_ = 0;
};

class GtkNativeCardsSurfaces final : public NativeCardsSurfaces {
public:
  // The list is drawn in the measurer's font family, so that heights agree.
  explicit GtkNativeCardsSurfaces(const PangoTextMeasurer& measurer) : measurer_(measurer) {}
  // `panel` must be a GtkPanelWindow.
  std::unique_ptr<NativeCardsSurface> make(PanelWindow& panel, NativeCardsView& view) override;

private:
  const PangoTextMeasurer& measurer_;
};

} // namespace zindle
