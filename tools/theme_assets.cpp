// theme_assets RESOURCES [--check]
//
// Draws the launcher images and synthesizes the interface sounds of every theme into
// RESOURCES: "keycap.png" and themes/<theme>/*.png at twice their 68-point size,
// drawn with cairo from shapes alone (no fonts, so the result is the same on every
// machine), and themes/<theme>/*.wav, 16-bit mono PCM made from sine bursts and
// seeded noise. The application icon is drawn the same way into
// icons/hicolor/<size>/apps/zindle.png at 48, 128 and 256 px, and its shapes are
// written as icons/hicolor/scalable/apps/zindle.svg. With --check nothing is
// written: every file must already hold what would be written (images compared by
// their pixels), else the program lists the files that differ and exits 1.
#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr double kPi = std::numbers::pi;
constexpr int kScale = 2;
constexpr double kPoints = 68;

struct Rgb {
  double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void source(cairo_t* cr, Rgb c, double alpha = 1) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
}

void linear(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha = 1) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// Drawing happens in the 68-point square, top-left origin.
using Art = std::function<void(cairo_t*)>;

void mono(cairo_t* cr) {
  roundedRect(cr, 7, 7, 54, 54, 15);
  linear(cr, 7, 61, {0.25, 0.25, 0.26}, {0.14, 0.14, 0.15});
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  source(cr, {1, 1, 1}, 0.12);
  cairo_stroke(cr);
  // The monogram as two bars.
  source(cr, {1, 1, 1});
  roundedRect(cr, 22, 21, 24, 6, 2);
  cairo_fill(cr);
  roundedRect(cr, 31, 21, 6, 26, 2);
  cairo_fill(cr);
}

void keycap(cairo_t* cr) {
  roundedRect(cr, 3, 3, 62, 62, 16);
  linear(cr, 3, 65, {0.93, 0.33, 0.52}, {0.78, 0.20, 0.40});
  cairo_fill(cr);
  roundedRect(cr, 9, 7, 50, 46, 12);
  linear(cr, 7, 53, {1.0, 0.70, 0.80}, {0.97, 0.47, 0.63});
  cairo_fill(cr);
  ellipse(cr, 24, 16, 9, 4);
  source(cr, {1, 1, 1}, 0.45);
  cairo_fill(cr);
}

Rgb frostTint(const std::string& colour) {
  if (colour == "blue")
    return {0.55, 0.72, 0.95};
  if (colour == "gold")
    return {0.93, 0.80, 0.50};
  if (colour == "rose")
    return {0.95, 0.68, 0.74};
  if (colour == "violet")
    return {0.74, 0.66, 0.93};
  return {0.80, 0.83, 0.88};
}

void frost(cairo_t* cr, const std::string& colour, bool open) {
  const Rgb tint = frostTint(colour);
  const Rgb light = mix(tint, {1, 1, 1}, open ? 0.7 : 0.55);
  cairo_pattern_t* p = cairo_pattern_create_radial(28, 22, 4, 34, 34, 31);
  cairo_pattern_add_color_stop_rgba(p, 0, light.r, light.g, light.b, 0.95);
  cairo_pattern_add_color_stop_rgba(p, 1, tint.r, tint.g, tint.b, 0.9);
  ellipse(cr, 34, 34, 31, 31);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  cairo_set_line_width(cr, 1.5);
  source(cr, {1, 1, 1}, 0.8);
  cairo_stroke(cr);
  // A plus when closed, turned into a cross when open.
  cairo_save(cr);
  cairo_translate(cr, 34, 34);
  cairo_rotate(cr, open ? kPi / 4 : 0);
  source(cr, mix(tint, {0, 0, 0}, 0.55));
  roundedRect(cr, -11, -2.5, 22, 5, 2.5);
  cairo_fill(cr);
  roundedRect(cr, -2.5, -11, 5, 22, 2.5);
  cairo_fill(cr);
  cairo_restore(cr);
}

void mochi(cairo_t* cr, bool pressed) {
  const double cy = pressed ? 40 : 36;
  const double rx = pressed ? 32 : 30;
  const double ry = pressed ? 24 : 28;
  ellipse(cr, 34, cy, rx, ry);
  linear(cr, cy - ry, cy + ry, {1.0, 0.98, 0.95}, {0.96, 0.90, 0.86});
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1.5);
  source(cr, {0.88, 0.78, 0.74});
  cairo_stroke(cr);
  source(cr, {1.0, 0.55, 0.62}, 0.45);
  ellipse(cr, 21, cy + 6, 5, 3);
  cairo_fill(cr);
  ellipse(cr, 47, cy + 6, 5, 3);
  cairo_fill(cr);
  source(cr, {0.25, 0.18, 0.18});
  ellipse(cr, 26, cy - 2, 2.2, pressed ? 1.2 : 2.6);
  cairo_fill(cr);
  ellipse(cr, 42, cy - 2, 2.2, pressed ? 1.2 : 2.6);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1.6);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_arc(cr, 34, cy + 2, 4, 0.15 * kPi, 0.85 * kPi);
  cairo_stroke(cr);
}

void retro(cairo_t* cr, bool pressed) {
  const Rgb face = {0.76, 0.75, 0.72};
  const Rgb light = {0.97, 0.96, 0.93};
  const Rgb dark = {0.38, 0.37, 0.35};
  cairo_rectangle(cr, 4, 4, 60, 60);
  source(cr, face);
  cairo_fill(cr);
  // The bevel: light on the top and left, dark on the bottom and right; swapped when
  // pressed.
  const Rgb topLeft = pressed ? dark : light;
  const Rgb bottomRight = pressed ? light : dark;
  cairo_move_to(cr, 4, 64);
  cairo_line_to(cr, 4, 4);
  cairo_line_to(cr, 64, 4);
  cairo_line_to(cr, 59, 9);
  cairo_line_to(cr, 9, 9);
  cairo_line_to(cr, 9, 59);
  cairo_close_path(cr);
  source(cr, topLeft);
  cairo_fill(cr);
  cairo_move_to(cr, 64, 4);
  cairo_line_to(cr, 64, 64);
  cairo_line_to(cr, 4, 64);
  cairo_line_to(cr, 9, 59);
  cairo_line_to(cr, 59, 59);
  cairo_line_to(cr, 59, 9);
  cairo_close_path(cr);
  source(cr, bottomRight);
  cairo_fill(cr);
  const double shift = pressed ? 1.5 : 0;
  ellipse(cr, 34 + shift, 34 + shift, 15, 15);
  source(cr, pressed ? Rgb{0.62, 0.12, 0.12} : Rgb{0.85, 0.20, 0.20});
  cairo_fill(cr);
  ellipse(cr, 29 + shift, 29 + shift, 5, 3.5);
  source(cr, {1, 1, 1}, pressed ? 0.2 : 0.45);
  cairo_fill(cr);
}

// --- Application icon -------------------------------------------------------------
//
// The default theme's launcher, the charcoal square with the white monogram, on a
// 48-unit grid so that the 48 px icon's edges fall on whole pixels. A shadow in
// fading steps keeps it standing on light app grids, a light rim on dark ones. The
// PNGs and the SVG are made from the one list of shapes.

constexpr double kIconUnits = 48;

struct IconShape {
  double x, y, w, h, radius;
  Rgb top, bottom; // equal for a flat colour
  double alpha = 1;
  double stroke = 0; // line width; 0 fills
};

std::vector<IconShape> iconShapes() {
  const Rgb black = {0, 0, 0};
  const Rgb white = {1, 1, 1};
  std::vector<IconShape> shapes;
  for (double grow : {1.5, 1.0, 0.5})
    shapes.push_back(
        {5 - grow, 6 - grow, 38 + 2 * grow, 38 + 2 * grow, 10.5 + grow, black, black, 0.07});
  shapes.push_back({5, 5, 38, 38, 10.5, {0.25, 0.25, 0.26}, {0.14, 0.14, 0.15}});
  shapes.push_back({5.5, 5.5, 37, 37, 10, white, white, 0.16, 1});
  shapes.push_back({16, 15, 16, 4, 1.5, white, white});
  shapes.push_back({22, 15, 4, 18, 1.5, white, white});
  return shapes;
}

void icon(cairo_t* cr) {
  for (const IconShape& s : iconShapes()) {
    roundedRect(cr, s.x, s.y, s.w, s.h, s.radius);
    linear(cr, s.y, s.y + s.h, s.top, s.bottom, s.alpha);
    if (s.stroke > 0) {
      cairo_set_line_width(cr, s.stroke);
      cairo_stroke(cr);
    } else {
      cairo_fill(cr);
    }
  }
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string hex(Rgb c) {
  const auto byte = [](double v) { return static_cast<int>(std::lround(v * 255)); };
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
  return text;
}

std::string iconSvg() {
  const std::string units = number(kIconUnits);
  std::string defs, body;
  int gradients = 0;
  for (const IconShape& s : iconShapes()) {
    std::string paint = hex(s.top);
    if (hex(s.top) != hex(s.bottom)) {
      const std::string id = "shade" + std::to_string(++gradients);
      defs += "    <linearGradient id=\"" + id +
              "\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"" + number(s.y) +
              "\" x2=\"0\" y2=\"" + number(s.y + s.h) + "\">\n" +
              "      <stop offset=\"0\" stop-color=\"" + hex(s.top) + "\"/>\n" +
              "      <stop offset=\"1\" stop-color=\"" + hex(s.bottom) + "\"/>\n" +
              "    </linearGradient>\n";
      paint = "url(#" + id + ")";
    }
    body += "  <rect x=\"" + number(s.x) + "\" y=\"" + number(s.y) + "\" width=\"" + number(s.w) +
            "\" height=\"" + number(s.h) + "\" rx=\"" + number(s.radius) + "\"";
    const std::string opacity = s.alpha < 1 ? number(s.alpha) : "";
    if (s.stroke > 0) {
      body += " fill=\"none\" stroke=\"" + paint + "\" stroke-width=\"" + number(s.stroke) + "\"";
      if (!opacity.empty())
        body += " stroke-opacity=\"" + opacity + "\"";
    } else {
      body += " fill=\"" + paint + "\"";
      if (!opacity.empty())
        body += " fill-opacity=\"" + opacity + "\"";
    }
    body += "/>\n";
  }
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + units + "\" height=\"" + units +
         "\" viewBox=\"0 0 " + units + " " + units + "\">\n" + "  <defs>\n" + defs + "  </defs>\n" +
         body + "</svg>\n";
}

struct Image {
  std::string name;
  Art art;
  int pixels = static_cast<int>(kPoints) * kScale;
  double units = kPoints; // the drawing's square
};

cairo_surface_t* render(const Image& image) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.pixels, image.pixels);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, image.pixels / image.units, image.pixels / image.units);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
  image.art(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

std::vector<Image> images() {
  std::vector<Image> list = {
      {"keycap.png", keycap},
      {"themes/mono/launcher.png", mono},
      {"themes/mochi/launcher.png", [](cairo_t* cr) { mochi(cr, false); }},
      {"themes/mochi/launcher-press.png", [](cairo_t* cr) { mochi(cr, true); }},
      {"themes/retro/launcher.png", [](cairo_t* cr) { retro(cr, false); }},
      {"themes/retro/launcher-press.png", [](cairo_t* cr) { retro(cr, true); }},
  };
  for (const char* colour : {"silver", "blue", "gold", "rose", "violet"}) {
    const std::string base = std::string("themes/frost/quovin-") + colour;
    list.push_back({base + "-closed.png", [colour](cairo_t* cr) { frost(cr, colour, false); }});
    list.push_back({base + "-open.png", [colour](cairo_t* cr) { frost(cr, colour, true); }});
  }
  for (int size : {48, 128, 256}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    list.push_back({"icons/hicolor/" + folder + "/apps/zindle.png", icon, size, kIconUnits});
  }
  return list;
}

// --- Sounds ---------------------------------------------------------------------

constexpr int kRate = 44100;

// A fixed linear congruential generator, so the noise is the same on every run.
struct Noise {
  std::uint32_t state;
  double next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / (1u << 23) - 1.0;
  }
};

using Samples = std::vector<double>;

Samples tone(double seconds, const std::function<double(double)>& frequency, double decay,
             double amplitude) {
  Samples out(static_cast<std::size_t>(seconds * kRate));
  double phase = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += 2 * kPi * frequency(t) / kRate;
    const double attack = std::min(1.0, t / 0.003);
    out[i] = amplitude * attack * std::exp(-t / decay) * std::sin(phase);
  }
  return out;
}

Samples then(Samples a, const Samples& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Samples swish() {
  Noise noise{20240611u};
  const double seconds = 0.26;
  Samples out(static_cast<std::size_t>(seconds * kRate));
  double low = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double cutoff = 600 + 5400 * t / seconds; // sweeping up
    const double k = 1 - std::exp(-2 * kPi * cutoff / kRate);
    low += k * (noise.next() - low);
    const double envelope = std::pow(std::sin(kPi * t / seconds), 2);
    out[i] = 0.45 * envelope * low;
  }
  return out;
}

Samples frostTap() {
  Noise noise{7u};
  Samples out = tone(
      0.05, [](double) { return 2637.0; }, 0.008, 0.3);
  for (std::size_t i = 0; i < out.size() && i < 200; ++i)
    out[i] += 0.12 * noise.next() * (1 - static_cast<double>(i) / 200);
  return out;
}

std::vector<std::pair<std::string, Samples>> sounds() {
  return {
      {"themes/pink/button-tap.wav", tone(
                                         0.06, [](double) { return 1568.0; }, 0.012, 0.5)},
      {"themes/pink/launcher-press.wav",
       then(tone(
                0.06, [](double) { return 1046.5; }, 0.02, 0.45),
            tone(
                0.08, [](double) { return 1318.5; }, 0.025, 0.45))},
      {"themes/frost/button-tap.wav", frostTap()},
      {"themes/frost/launcher-swish.wav", swish()},
      {"themes/mochi/button-tap.wav",
       tone(
           0.08, [](double t) { return 900 - 400 * t / 0.08; }, 0.03, 0.5)},
      {"themes/mochi/launcher-press.wav",
       tone(
           0.15, [](double t) { return 400 + 400 * t / 0.15 + 12 * std::sin(2 * kPi * 30 * t); },
           0.06, 0.45)},
  };
}

std::string le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
  return out;
}

std::string wav(const Samples& samples) {
  std::string data;
  for (double s : samples) {
    const long v = std::lround(std::clamp(s, -1.0, 1.0) * 32767);
    data += le(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)), 2);
  }
  const std::string fmt = "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(kRate, 4) +
                          le(kRate * 2, 4) + le(2, 2) + le(16, 2);
  const std::string body =
      "WAVE" + fmt + "data" + le(static_cast<std::uint32_t>(data.size()), 4) + data;
  return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool samePixels(cairo_surface_t* drawn, const fs::path& path) {
  cairo_surface_t* stored = cairo_image_surface_create_from_png(path.c_str());
  bool same = cairo_surface_status(stored) == CAIRO_STATUS_SUCCESS &&
              cairo_image_surface_get_width(stored) == cairo_image_surface_get_width(drawn) &&
              cairo_image_surface_get_height(stored) == cairo_image_surface_get_height(drawn) &&
              cairo_image_surface_get_format(stored) == cairo_image_surface_get_format(drawn);
  if (same) {
    const int rows = cairo_image_surface_get_height(drawn);
    const int width = cairo_image_surface_get_width(drawn) * 4;
    for (int y = 0; same && y < rows; ++y)
      same = std::equal(
          cairo_image_surface_get_data(drawn) + y * cairo_image_surface_get_stride(drawn),
          cairo_image_surface_get_data(drawn) + y * cairo_image_surface_get_stride(drawn) + width,
          cairo_image_surface_get_data(stored) + y * cairo_image_surface_get_stride(stored));
  }
  cairo_surface_destroy(stored);
  return same;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (argc == 3 && std::string(argv[2]) != "--check") || argc > 3) {
    std::fprintf(stderr, "usage: theme_assets RESOURCES [--check]\n");
    return 2;
  }
  const fs::path root = argv[1];
  const bool check = argc == 3;
  int differing = 0;
  for (const Image& image : images()) {
    cairo_surface_t* surface = render(image);
    const fs::path path = root / image.name;
    if (check) {
      if (!samePixels(surface, path)) {
        std::printf("differs: %s\n", image.name.c_str());
        ++differing;
      }
    } else {
      fs::create_directories(path.parent_path());
      if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "theme_assets: cannot write %s\n", path.c_str());
        return 1;
      }
    }
    cairo_surface_destroy(surface);
  }
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& [name, samples] : sounds())
    files.push_back({name, wav(samples)});
  files.push_back({"icons/hicolor/scalable/apps/zindle.svg", iconSvg()});
  for (const auto& [name, bytes] : files) {
    const fs::path path = root / name;
    if (check) {
      if (readFile(path) != bytes) {
        std::printf("differs: %s\n", name.c_str());
        ++differing;
      }
    } else {
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << bytes;
    }
  }
  return differing == 0 ? 0 : 1;
}
