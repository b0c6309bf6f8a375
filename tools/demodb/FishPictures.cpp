// Fish pictures for the biolife table: a body, a tail, fins, stripes and an eye on a sea-blue
// background. Shapes and colours come from the fish's number, so the pictures never change.
#include <cairo.h>

#include <cmath>
#include <stdexcept>

#include "DemoDb.h"

namespace qpx::demodb {

namespace {

// Everything that makes one fish look different. Colours are cairo's 0 to 1 channel values. A
// stripe count of zero skips the stripe loop, so its division by the count never runs.
struct FishLook {
  double length;   // body length as a share of the picture width
  double height;   // body height as a share of its length
  double r, g, b;  // body colour
  double sr, sg, sb;  // stripe colour
  int stripes;
  bool spots;
};

// One look per fish number, 28 in all, which is why DrawFish wraps its index modulo 28. The
// trailing names are only labels.
const FishLook kLooks[28] = {
    {0.50, 0.80, 0.20, 0.45, 0.95, 1.00, 0.85, 0.10, 2, false},  // angelfish
    {0.58, 0.55, 0.10, 0.10, 0.15, 0.95, 0.95, 0.95, 0, true},   // triggerfish
    {0.62, 0.42, 0.90, 0.25, 0.25, 1.00, 0.60, 0.60, 0, false},  // snapper
    {0.66, 0.50, 0.25, 0.60, 0.55, 0.15, 0.35, 0.35, 4, false},  // wrasse
    {0.66, 0.45, 0.50, 0.45, 0.30, 0.30, 0.25, 0.15, 0, true},   // grouper
    {0.45, 0.85, 1.00, 0.80, 0.20, 0.10, 0.10, 0.10, 1, false},  // butterflyfish
    {0.60, 0.45, 0.20, 0.75, 0.45, 0.95, 0.80, 0.20, 1, false},  // parrotfish
    {0.50, 0.62, 0.85, 0.85, 0.35, 0.10, 0.10, 0.10, 5, false},  // sergeant major
    {0.55, 0.62, 0.15, 0.30, 0.90, 0.10, 0.15, 0.45, 0, false},  // blue tang
    {0.50, 0.75, 0.30, 0.30, 0.30, 1.00, 1.00, 1.00, 0, true},   // puffer
    {0.80, 0.20, 0.70, 0.75, 0.80, 0.25, 0.30, 0.35, 6, false},  // barracuda
    {0.85, 0.14, 0.35, 0.55, 0.20, 0.30, 0.45, 0.15, 0, false},  // moray
    {0.55, 0.70, 0.25, 0.25, 0.35, 1.00, 1.00, 1.00, 0, true},   // eagle ray
    {0.80, 0.28, 0.65, 0.55, 0.40, 0.55, 0.45, 0.30, 0, false},  // nurse shark
    {0.62, 0.45, 0.60, 0.65, 0.70, 0.95, 0.80, 0.20, 0, false},  // jack
    {0.55, 0.45, 0.95, 0.85, 0.30, 0.20, 0.40, 0.80, 5, false},  // grunt
    {0.55, 0.50, 0.95, 0.30, 0.20, 1.00, 0.95, 0.95, 4, false},  // squirrelfish
    {0.45, 0.25, 0.15, 0.15, 0.20, 0.20, 0.60, 1.00, 1, false},  // goby
    {0.45, 0.55, 1.00, 0.50, 0.05, 1.00, 1.00, 1.00, 3, false},  // clownfish
    {0.55, 0.55, 0.85, 0.35, 0.25, 1.00, 0.95, 0.90, 8, false},  // lionfish
    {0.60, 0.55, 0.95, 0.70, 0.60, 0.55, 0.30, 0.25, 0, false},  // hogfish
    {0.45, 0.70, 1.00, 0.90, 0.10, 0.10, 0.10, 0.10, 0, true},   // boxfish
    {0.72, 0.38, 0.15, 0.25, 0.45, 1.00, 0.85, 0.10, 1, false},  // tuna
    {0.70, 0.30, 0.20, 0.50, 0.45, 0.10, 0.20, 0.20, 7, false},  // mackerel
    {0.68, 0.38, 0.60, 0.55, 0.35, 0.45, 0.40, 0.25, 0, true},   // cod
    {0.55, 0.75, 0.70, 0.60, 0.45, 0.20, 0.50, 0.90, 0, true},   // flounder
    {0.30, 0.90, 0.95, 0.75, 0.25, 0.70, 0.45, 0.10, 3, false},  // seahorse
    {0.66, 0.35, 0.85, 0.85, 0.70, 0.40, 0.60, 0.85, 0, false},  // tilefish
};

// Write callback for cairo_surface_write_to_png_stream. Cairo passes the PNG in chunks, and each
// chunk is appended to the std::string given as closure. It never reports an error.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string DrawFish(int index) {
  // Wraps any index, negative ones included, into 0..27: 30 gives 2, and -1 gives ((-1 % 28) + 28)
  // % 28 = 27.
  const FishLook& f = kLooks[((index % 28) + 28) % 28];
  const int w = 160, h = 100;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  // Water, darker towards the bottom, and a few bubbles.
  cairo_pattern_t* sea = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(sea, 0, 0.70, 0.88, 0.97);
  cairo_pattern_add_color_stop_rgb(sea, 1, 0.25, 0.50, 0.75);
  cairo_set_source(cr, sea);
  cairo_paint(cr);
  cairo_pattern_destroy(sea);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
  cairo_set_line_width(cr, 1);
  for (int k = 0; k < 3; ++k) {
    // Bubble k sits at x = 20 + 6k + index % 5 and y = 20 + 14k, with radius 2 + k. Fish 7 gets
    // bubbles at x 22, 28 and 34, and fish whose numbers differ by 5 share them.
    cairo_arc(cr, 20 + k * 6 + index % 5, 20 + k * 14, 2 + k, 0, 2 * M_PI);
    cairo_stroke(cr);
  }
  const double cx = w * 0.52, cy = h * 0.52;
  // Body size from the look: angelfish (0.50, 0.80) gives len = 160 * 0.50 = 80 and half-height hh
  // = 80 * 0.80 * 0.5 = 32.
  const double len = w * f.length, hh = len * f.height * 0.5;
  // Tail
  cairo_set_source_rgb(cr, f.r * 0.8, f.g * 0.8, f.b * 0.8);
  cairo_move_to(cr, cx + len * 0.42, cy);
  // Tail tips lie at most 22 above and below the centre line, whatever the body height; for hh =
  // 32 they land at y 30 and 74.
  cairo_line_to(cr, cx + len * 0.5 + 18, cy - std::min(hh, 22.0));
  cairo_line_to(cr, cx + len * 0.5 + 12, cy);
  cairo_line_to(cr, cx + len * 0.5 + 18, cy + std::min(hh, 22.0));
  cairo_close_path(cr);
  cairo_fill(cr);
  // Dorsal and belly fins
  cairo_move_to(cr, cx - len * 0.15, cy - hh * 0.85);
  // The dorsal fin's tip rises 10 above the body's top edge and the belly fin's tip 6 below its
  // bottom. Both triangles share one path and are filled together in the darker tail colour.
  cairo_line_to(cr, cx + len * 0.05, cy - hh - 10);
  cairo_line_to(cr, cx + len * 0.25, cy - hh * 0.7);
  cairo_close_path(cr);
  cairo_move_to(cr, cx - len * 0.05, cy + hh * 0.85);
  cairo_line_to(cr, cx + len * 0.08, cy + hh + 6);
  cairo_line_to(cr, cx + len * 0.2, cy + hh * 0.75);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Body
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // The unit circle drawn under the translate and scale becomes an ellipse len wide and 2 * hh
  // tall. The restore drops the scale but keeps the path, so later calls work in plain pixels.
  cairo_scale(cr, len / 2, hh);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_set_source_rgb(cr, f.r, f.g, f.b);
  // Fills but keeps the ellipse so it can become the clip; the stripes and spots drawn next stay
  // inside the body.
  cairo_fill_preserve(cr);
  cairo_save(cr);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, f.sr, f.sg, f.sb);
  for (int k = 0; k < f.stripes; ++k) {
    // Stripe centres are spaced evenly over 70% of the body, starting 0.3 len left of centre. With
    // len 80 and two stripes the spacing is 28, giving centres at x 73.2 and 101.2, each stripe 6
    // wide.
    double x = cx - len * 0.3 + (k + 0.5) * (len * 0.7 / f.stripes);
    cairo_rectangle(cr, x - 3, cy - hh, 6, 2 * hh);
  }
  cairo_fill(cr);
  if (f.spots)
    for (int k = 0; k < 9; ++k) {
      // Nine spots in a 3 x 3 grid: columns 0.22 len apart starting 0.3 len left of centre, rows
      // at cy - hh/2, cy and cy + hh/2.
      cairo_arc(cr, cx - len * 0.3 + (k % 3) * len * 0.22, cy - hh * 0.5 + (k / 3) * hh * 0.5, 2.5, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  cairo_restore(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  // Eye and mouth
  double ex = cx - len * 0.32, ey = cy - hh * 0.25;
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_arc(cr, ex, ey, 4.5, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_arc(cr, ex - 1, ey, 2.2, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1.2);
  cairo_move_to(cr, cx - len * 0.5 + 2, cy + hh * 0.15);
  cairo_line_to(cr, cx - len * 0.42, cy + hh * 0.2);
  cairo_stroke(cr);

  std::string png;
  // Encodes through Append. The context and surface are destroyed before the status is checked, so
  // a failed encode still releases both.
  cairo_status_t st = cairo_surface_write_to_png_stream(s, Append, &png);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  if (st != CAIRO_STATUS_SUCCESS) throw std::runtime_error(std::string("cannot encode fish picture: ") + cairo_status_to_string(st));
  return png;
}

}  // namespace qpx::demodb
