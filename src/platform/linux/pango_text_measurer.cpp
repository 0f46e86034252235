/*
 * Measures text by laying it out with Pango and reading the size of the layout. Both measuring
 * methods build a fresh layout through makeLayout and differ in whether a width limits the lines.
 * The font family and the Pango context are made on first use and then kept for the measurer's
 * life, so a later change of the desktop font is not picked up.
 */
#include "platform/linux/pango_text_measurer.h"

#include "platform/linux/glib_ptr.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

namespace zindle {
namespace {

std::string interfaceFamily() {
  std::string family = "Sans";
  // Null when there is no default display; the fallback family is used then.
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings)
    return family;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-font-name", &name, nullptr);
  if (name) {
    PangoFontDescription* description = pango_font_description_from_string(name);
    // The family belongs to the description, so it is copied before that is freed. A font name
    // without a family keeps the fallback.
    if (const char* f = pango_font_description_get_family(description))
      family = f;
    pango_font_description_free(description);
    g_free(name);
  }
  return family;
}

GObjectPtr<PangoLayout> makeLayout(PangoContext* context, const std::string& family,
                                   std::string_view text, double fontSize, bool semibold) {
  GObjectPtr<PangoLayout> layout(pango_layout_new(context));
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family.c_str());
  // Pango counts in units of 1/1024 pixel, so a size of 13 becomes 13312.
  pango_font_description_set_absolute_size(font, fontSize * PANGO_SCALE);
  if (semibold)
    pango_font_description_set_weight(font, PANGO_WEIGHT_SEMIBOLD);
  pango_layout_set_font_description(layout.get(), font);
  pango_font_description_free(font);
  // The length is passed because a string_view need not end in a zero byte.
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return layout;
}

} // namespace

PangoTextMeasurer::~PangoTextMeasurer() {
  if (context_)
    g_object_unref(context_);
}

const std::string& PangoTextMeasurer::family() const {
  if (family_.empty())
    family_ = interfaceFamily();
  return family_;
}

PangoContext* PangoTextMeasurer::context() const {
  if (!context_)
    context_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
  return context_;
}

double PangoTextMeasurer::wrappedHeight(std::string_view text, double fontSize,
                                        double width) const {
  GObjectPtr<PangoLayout> layout = makeLayout(context(), family(), text, fontSize, false);
  // A width of 240 becomes 245760 units; any fraction of a unit is dropped.
  pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
  // Lines break between words, and inside a word only when it does not fit on a line by itself.
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  int w = 0;
  int h = 0;
  pango_layout_get_pixel_size(layout.get(), &w, &h);
  return h;
}

double PangoTextMeasurer::lineWidth(std::string_view text, double fontSize, bool semibold) const {
  // No width is set, so the text does not wrap; with line breaks in it, the result is the width of
  // the widest line.
  GObjectPtr<PangoLayout> layout = makeLayout(context(), family(), text, fontSize, semibold);
  int w = 0;
  int h = 0;
  pango_layout_get_pixel_size(layout.get(), &w, &h);
  return w;
}

} // namespace zindle
