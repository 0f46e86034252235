#include "platform/linux/gmarkup_appcast_parser.h"

#include "platform/linux/glib_ptr.h"

#include <glib.h>

#include <cstring>

namespace zindle {
namespace {

struct Reading {
  std::vector<AppcastItem> items;
  std::size_t depth = 0;     // elements open, the root counting 1
  std::size_t itemDepth = 0; // the depth of the open outermost <item>, 0 outside one
  std::string text;
  bool sawRoot = false;
};

void startElement(GMarkupParseContext*, const gchar* name, const gchar** attributes,
                  const gchar** values, gpointer data, GError** error) {
  auto& reading = *static_cast<Reading*>(data);
  if (reading.depth == 0) {
    if (std::strcmp(name, "rss") != 0 || reading.sawRoot) {
      g_set_error_literal(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "not a feed");
      return;
    }
    reading.sawRoot = true;
  }
  // A feed is a few levels deep; anything deeper is refused before it costs more.
  if (reading.depth == kMaximumFeedDepth) {
    g_set_error_literal(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "nested too deeply");
    return;
  }
  const bool parentIsItem = reading.itemDepth != 0 && reading.depth == reading.itemDepth;
  ++reading.depth;
  reading.text.clear();
  if (reading.itemDepth == 0 && std::strcmp(name, "item") == 0) {
    reading.itemDepth = reading.depth;
    reading.items.emplace_back();
    return;
  }
  if (!parentIsItem || std::strcmp(name, "enclosure") != 0)
    return;
  AppcastItem& item = reading.items.back();
  item.hasEnclosure = true;
  for (std::size_t i = 0; attributes[i]; ++i) {
    const std::string_view attribute = attributes[i];
    if (attribute == "url")
      item.url = values[i];
    else if (attribute == "length")
      item.length = values[i];
    else if (attribute == "type")
      item.type = values[i];
    else if (attribute == "zindle:sha256")
      item.sha256 = values[i];
    else if (attribute == "zindle:signature")
      item.signature = values[i];
  }
}

void endElement(GMarkupParseContext*, const gchar* name, gpointer data, GError**) {
  auto& reading = *static_cast<Reading*>(data);
  const std::size_t closing = reading.depth--;
  if (closing == reading.itemDepth) {
    reading.itemDepth = 0;
  } else if (reading.itemDepth != 0 && closing == reading.itemDepth + 1) {
    AppcastItem& item = reading.items.back();
    const std::string_view element = name;
    if (element == "zindle:version")
      item.build = reading.text;
    else if (element == "zindle:shortVersionString")
      item.shortVersion = reading.text;
    else if (element == "zindle:installationType")
      item.installationType = reading.text;
  }
  reading.text.clear();
}

void text(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
  static_cast<Reading*>(data)->text.append(text, length);
}

void passthrough(GMarkupParseContext*, const gchar* text, gsize length, gpointer, GError** error) {
  // Comments and processing instructions pass; a document type declaration, which
  // could define entities, does not.
  const std::string_view passed(text, length);
  if (passed.starts_with("<!") && !passed.starts_with("<!--"))
    g_set_error_literal(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "declaration");
}

} // namespace

std::optional<std::vector<AppcastItem>> GMarkupAppcastParser::parse(std::string_view xml) const {
  static const GMarkupParser parser{startElement, endElement, text, passthrough, nullptr};
  Reading reading;
  GMarkupParseContext* context = g_markup_parse_context_new(
      &parser, static_cast<GMarkupParseFlags>(G_MARKUP_PREFIX_ERROR_POSITION), &reading, nullptr);
  const bool parsed =
      g_markup_parse_context_parse(context, xml.data(), static_cast<gssize>(xml.size()), nullptr) &&
      g_markup_parse_context_end_parse(context, nullptr);
  g_markup_parse_context_free(context);
  if (!parsed || !reading.sawRoot)
    return std::nullopt;
  return reading.items;
}

} // namespace zindle
