/*
 * Builds small PDF and image files in memory, so that tests need no fixture files on disk. Text
 * pages go through cairo, which streams its output into a byte vector, and whole images through
 * gdk-pixbuf. The other PDFs are assembled as text: objects first, with each one's offset noted as
 * it is written, then the cross-reference table and trailer made from those offsets. The PNG
 * header is put together from chunks with real checksums but almost no image data.
 */
#include "support/media_fixtures.h"

#include <cairo-pdf.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <string_view>

namespace zindle::test {
namespace {

// Cairo calls this as often as it has output; `closure` is the vector the caller passed, which
// must outlive the surface.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<Bytes*>(closure);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The subtraction makes a mask of all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores numbers with the high byte first: 258 becomes 0, 0, 1, 2.
void put32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts the data alone, while the checksum covers the type and the data but not the
// length.
void chunk(Bytes& out, const char* type, const Bytes& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, crc32(body.data(), body.size()));
}

} // namespace

Bytes makePdf(const std::string& text, int pages) {
  Bytes bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &bytes, 595, 842);
  cairo_t* cr = cairo_create(surface);
  for (int page = 1; page <= pages; ++page) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 24);
    cairo_move_to(cr, 72, 120);
    cairo_show_text(cr, pages == 1 ? text.c_str() : (text + " " + std::to_string(page)).c_str());
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes the rest of the document through `append`; `bytes` is complete only after
  // this.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return bytes;
}

Bytes makeSizedPdf(double width, double height, int rotate, bool black) {
  char box[128];
  std::snprintf(box, sizeof box, "%g %g", width, height);
  // The stream's /Length is taken from this string, final newline included: a black page of 200 by
  // 100 gives 26 bytes.
  const std::string content = black ? std::string("0 0 0 rg 0 0 ") + box + " re f\n" : "";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ") + box + "] /Rotate " +
          std::to_string(rotate) + " /Contents 4 0 R /Resources << >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
          "endstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The offset is noted before the object is added, since the table must point at the first
    // digit of its "n 0 obj" line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The table also counts object 0, the head of the free list, so four objects give a size of 5.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char entry[24];
    // A cross-reference entry is exactly 20 bytes, and the space before the newline belongs to it.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return Bytes(pdf.begin(), pdf.end());
}

Bytes makeEncryptedPdf() {
  // The standard security handler (revision 2) with a user password that is not
  // empty: the check value /U below matches no password a reader would try.
  const std::string hex32(64, 'A');
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Filter /Standard /V 1 /R 2 /O <" + std::string(64, 'B') + "> /U <" + hex32 +
          "> /P -4 >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  // /Encrypt points at object 4. The standard handler mixes the first /ID string into the key, so
  // the trailer has to carry one.
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R /Encrypt 4 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> "
         "<0123456789ABCDEF0123456789ABCDEF>] >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return Bytes(pdf.begin(), pdf.end());
}

Bytes makeImage(int width, int height, const char* format) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  // A darker band, so that a screenshot of it is not one colour.
  if (width > 4 && height > 4) {
    // The sub-pixbuf shares its parent's pixels, so filling it paints the top left quarter of the
    // image: 50 by 40 of a 100 by 80 one.
    GdkPixbuf* band = gdk_pixbuf_new_subpixbuf(pixbuf, 0, 0, width / 2, height / 2);
    gdk_pixbuf_fill(band, 0xcc3322ff);
    g_object_unref(band);
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  const std::string_view name = format;
  // The save options belong to their formats, so each is passed only where it is known.
  if (name == "png")
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, "compression", "1", nullptr);
  else if (name == "jpeg")
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, "quality", "50", nullptr);
  else
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr);
  g_object_unref(pixbuf);
  // A failed save leaves a null buffer and size 0, which gives an empty result.
  Bytes bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

Bytes pngHeader(std::uint32_t width, std::uint32_t height) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  put32(header, width);
  put32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace
  chunk(out, "IHDR", header);
  // A reader learns the size once the image data begins.
  chunk(out, "IDAT", Bytes{0x78, 0x01});
  return out;
}

} // namespace zindle::test
