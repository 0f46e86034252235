// Attachment fixtures made in memory for the desktop tests and the benchmarks: PDF
// documents drawn with cairo, an encrypted PDF written by hand, image files encoded
// by gdk-pixbuf, and PNG headers that claim any size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zindle::test {

using Bytes = std::vector<std::uint8_t>;

// A PDF of `pages` pages, each showing `text` (with the page number after it).
Bytes makePdf(const std::string& text, int pages = 1);
// A PDF of one page of `width` × `height` points turned by `rotate` degrees,
// painted black all over or left empty.
Bytes makeSizedPdf(double width, double height, int rotate = 0, bool black = false);
// A PDF whose pages open only with a password.
Bytes makeEncryptedPdf();
// An image of the given size in a gdk-pixbuf format ("png", "jpeg", "bmp", ...).
Bytes makeImage(int width, int height, const char* format);
// A PNG signature, header chunk and the start of the data of an image of that size.
Bytes pngHeader(std::uint32_t width, std::uint32_t height);

} // namespace zindle::test
