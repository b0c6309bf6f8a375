/*
 * Draws report pages into a cairo ARGB32 image surface, mapping the Canvas calls for pen, brush,
 * clip and transform onto one cairo context held in Impl. Each shape builds its path through a
 * lambda that takes a pixel offset. FillWithBrush calls it with 0 and fills with a solid colour or
 * hatch lines. StrokeWithPen then calls it with StrokeOffset() and strokes it with the pen. Font
 * faces are loaded once per process into a shared, locked cache, while pictures are converted to
 * premultiplied surfaces and cached per canvas by address. Save/Restore keep a pen-and-brush stack
 * in step with cairo_save/cairo_restore, and PushClip/PopClip use that same pair.
 */
#include "platform/CairoCanvas.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/PenStroke.h"

namespace qpx {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Drawing calls check coordinates with these overloads and return without drawing when any value
// is NaN or infinite, so such values never reach cairo.
bool Finite(double v) { return std::isfinite(v); }
bool Finite(const RectD& r) { return Finite(r.left) && Finite(r.top) && Finite(r.right) && Finite(r.bottom); }
bool Finite(std::span<const PointD> pts) {
  return std::all_of(pts.begin(), pts.end(), [](const PointD& p) { return Finite(p.x) && Finite(p.y); });
}

// ---- Font faces, shared by all canvases, keyed by file and face index. Faces are never freed:
// the raster library may keep scaled fonts that point at them until the process ends.
struct FaceEntry {
  FT_Face ft = nullptr;
  cairo_font_face_t* cairo = nullptr;
  double underlinePos = -0.1, underlineThickness = 0.05;  // in em, position below the baseline negative
  // Used when the face is not scalable or its tables give no value; a positive strikePos lies
  // above the baseline.
  double strikePos = 0.25, strikeThickness = 0.05;
};

// The lock guards both the lazily started library and the map of faces.
struct FaceCache {
  std::mutex lock;
  FT_Library library = nullptr;
  std::map<FontFace, FaceEntry> faces;
};

// Heap-allocated and never deleted, so no destructor frees the faces at process exit.
FaceCache& Faces() {
  static FaceCache* cache = new FaceCache;  // intentionally never destroyed (see above)
  return *cache;
}

// Returns a reference into a std::map, which stays valid across later insertions, so callers may
// keep it after the lock is released. A failed load is not cached, so the next call with the same
// face tries again.
const FaceEntry& LoadFace(const FontFace& face) {
  FaceCache& c = Faces();
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.faces.find(face);
  if (it != c.faces.end()) return it->second;
  // The library is started on the first load, under the lock.
  if (!c.library && FT_Init_FreeType(&c.library) != 0) throw Exception("cannot start the font library");
  FaceEntry e;
  // A negative face index is rejected before FreeType sees it.
  if (face.index < 0 || FT_New_Face(c.library, face.file.c_str(), face.index, &e.ft) != 0)
    throw Exception(face.file + ": cannot load font face " + std::to_string(face.index));
  // No hinting, to match the hint-free font options set on every context in the constructor.
  e.cairo = cairo_ft_font_face_create_for_ft_face(e.ft, FT_LOAD_NO_HINTING);
  // On failure both handles are released before throwing, so nothing half-made enters the cache.
  if (cairo_font_face_status(e.cairo) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(e.cairo);
    FT_Done_Face(e.ft);
    throw Exception(face.file + ": cannot use font face " + std::to_string(face.index));
  }
  // Metrics are read only from scalable faces with a positive em size. For example, 2048 units per
  // em with an underline position of -150 gives about -0.073 em, which is below the baseline.
  if (FT_IS_SCALABLE(e.ft) && e.ft->units_per_EM > 0) {
    double em = e.ft->units_per_EM;
    if (e.ft->underline_thickness > 0) {
      e.underlinePos = e.ft->underline_position / em;
      e.underlineThickness = e.ft->underline_thickness / em;
    }
    // Strike thickness starts from the underline thickness, whether that came from the font or
    // from the default.
    e.strikeThickness = e.underlineThickness;
    // The OS/2 table is used only when present with a version other than 0xFFFF, and only its
    // positive strike values override.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(e.ft, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
      if (os2->yStrikeoutSize > 0) e.strikeThickness = os2->yStrikeoutSize / em;
      if (os2->yStrikeoutPosition > 0) e.strikePos = os2->yStrikeoutPosition / em;
    }
  }
  // The entry is copied into the map, and the returned reference points at the stored copy.
  return c.faces.emplace(face, e).first->second;
}

// ---- Pictures as premultiplied surfaces.
cairo_surface_t* ToSurface(const Picture& p) {
  // Picture rows are straight-alpha bytes in r, g, b, a order, and are turned into premultiplied
  // words with rounding. For example, r=200 with a=128 gives (25600+127)/255 = 100.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.Width(), p.Height());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    throw Exception("out of memory for a picture of " + std::to_string(p.Width()) + " x " + std::to_string(p.Height()));
  }
  // The surface is flushed before its memory is written directly and marked dirty afterwards, so
  // cairo sees the new pixels.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < p.Height(); ++y) {
    const std::uint8_t* in = p.Row(y);
    // Rows are addressed by stride, which may be wider than width*4.
    auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < p.Width(); ++x) {
      std::uint32_t a = in[x * 4 + 3];
      std::uint32_t r = (in[x * 4] * a + 127) / 255, g = (in[x * 4 + 1] * a + 127) / 255,
                    b = (in[x * 4 + 2] * a + 127) / 255;
      out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

// This is the reverse of ToSurface: it un-premultiplies each channel with rounding and clamps it
// to 255. The round trip can lose precision: 100 at alpha 128 gives (25500+64)/128 = 199, not the
// original 200.
Picture FromSurface(cairo_surface_t* s) {
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  Picture p(w, h, 0);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    auto* in = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    std::uint8_t* out = p.Row(y);
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = in[x], a = v >> 24;
      std::uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
      // Channels at alpha 0 stay 0, and at alpha 255 they are already straight.
      if (a != 0 && a != 255) r = (r * 255 + a / 2) / a, g = (g * 255 + a / 2) / a, b = (b * 255 + a / 2) / a;
      out[x * 4] = static_cast<std::uint8_t>(std::min<std::uint32_t>(r, 255));
      out[x * 4 + 1] = static_cast<std::uint8_t>(std::min<std::uint32_t>(g, 255));
      out[x * 4 + 2] = static_cast<std::uint8_t>(std::min<std::uint32_t>(b, 255));
      out[x * 4 + 3] = static_cast<std::uint8_t>(a);
    }
  }
  return p;
}

// Always sets an opaque source; callers test IsTransparent first, so transparent colours never get
// here.
void SetColor(cairo_t* cr, Color c) {
  RGB8 v = ToRGB(c);
  cairo_set_source_rgb(cr, v.r / 255.0, v.g / 255.0, v.b / 255.0);
}

}  // namespace

// Impl owns the surface, the context, the current pen and brush, and the per-canvas picture cache.
struct CairoCanvas::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  double dpi = kReportDpi;
  Pen pen;
  Brush brush;
  // Pen and brush saved by Save, kept in step with cairo's own save stack.
  std::vector<std::pair<Pen, Brush>> stack;
  // Converted pictures, so that a logo drawn on every band is converted once.
  std::map<const Picture*, std::pair<std::weak_ptr<const Picture>, cairo_surface_t*>> pictures;

  // Frees every cached picture surface, then the context, then the surface it draws on.
  ~Impl() {
    for (auto& [key, entry] : pictures) cairo_surface_destroy(entry.second);
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }

  // Odd whole pen widths are centred on pixel centres while the transformation is a plain
  // translation by whole pixels.
  double StrokeOffset() const {
    // Returns 0.5 only for odd whole widths under a transform that is the identity plus a
    // whole-pixel shift. A 1-pixel line at y=10 would otherwise span 9.5..10.5 and blur across two
    // rows; shifted, it covers row 10 exactly.
    double w = PenWidth();
    // A width of 2.5 (not whole) or 2 (even) gives no offset.
    if (std::fabs(w - std::round(w)) > 1e-9 || static_cast<long long>(std::round(w)) % 2 == 0) return 0;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0) return 0;
    if (m.x0 != std::round(m.x0) || m.y0 != std::round(m.y0)) return 0;
    return 0.5;
  }

  // A width of zero or less draws as 1 pixel.
  double PenWidth() const { return pen.width > 0 ? pen.width : 1; }
  bool Strokes() const { return pen.style != PenStyle::Clear && !IsTransparent(pen.color); }
  bool Fills() const { return brush.style != BrushStyle::Clear && !IsTransparent(brush.color); }

  // Join comes from the pen directly, while cap and dash come from StrokeOf(pen). The dash offset
  // is 0, so each shape's pattern starts afresh.
  void ApplyPen() {
    double w = PenWidth();
    SetColor(cr, pen.color);
    cairo_set_line_width(cr, w);
    cairo_set_line_join(cr, pen.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                            : pen.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                          : CAIRO_LINE_JOIN_MITER);
    const PenStroke stroke = StrokeOf(pen);
    const cairo_line_cap_t cap = stroke.cap == LineCap::Flat    ? CAIRO_LINE_CAP_BUTT
                                 : stroke.cap == LineCap::Round ? CAIRO_LINE_CAP_ROUND
                                                                : CAIRO_LINE_CAP_SQUARE;
    cairo_set_line_cap(cr, cap);
    // An empty dash array turns dashing off.
    cairo_set_dash(cr, stroke.dash.data(), static_cast<int>(stroke.dash.size()), 0);
  }

  // Fills the current path (kept) with the brush: a solid colour or a hatch.
  template <class PathFn>
  void FillWithBrush(PathFn path) {
    // The path is built with offset 0, because fills need no pixel alignment.
    if (!Fills()) return;
    cairo_new_path(cr);
    path(0.0);
    if (brush.style == BrushStyle::Solid) {
      SetColor(cr, brush.color);
      cairo_fill(cr);
      return;
    }
    // Hatches clip to the shape, stroke lines across the clip's bounding box, and restore, which
    // removes the clip again.
    cairo_save(cr);
    cairo_clip(cr);
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    // A spacing of 0.5 or less falls back to 8.
    double s = brush.hatchSpacing > 0.5 ? brush.hatchSpacing : 8;
    SetColor(cr, brush.color);
    cairo_set_line_width(cr, 1);
    cairo_set_dash(cr, nullptr, 0, 0);
    // Lines start at a multiple of s, so the hatches of different shapes line up on one grid. With
    // y1=13 and s=8, lines fall at 8, 16, 24…; the +0.5 puts each 1-pixel line on pixel centres.
    auto horizontal = [&] {
      for (double y = std::floor(y1 / s) * s; y <= y2; y += s) cairo_move_to(cr, x1, y + 0.5), cairo_line_to(cr, x2, y + 0.5);
    };
    auto vertical = [&] {
      for (double x = std::floor(x1 / s) * s; x <= x2; x += s) cairo_move_to(cr, x + 0.5, y1), cairo_line_to(cr, x + 0.5, y2);
    };
    // Width plus height, so each diagonal is long enough to cross the whole box.
    double span = (x2 - x1) + (y2 - y1);
    // c runs over every line y = x + c that meets the box. For a box 0..10 on both axes with s=8,
    // c takes the values -16, -8, 0, 8.
    auto fdiag = [&] {  // lines going down to the right: y - x = c
      for (double c = std::floor((y1 - x2) / s) * s; c <= y2 - x1; c += s)
        cairo_move_to(cr, x1 - 1, x1 - 1 + c), cairo_line_to(cr, x1 + span + 1, x1 + span + 1 + c);
    };
    // Same idea for x + y = c, with c running from x1+y1 to x2+y2.
    auto bdiag = [&] {  // lines going up to the right: x + y = c
      for (double c = std::floor((x1 + y1) / s) * s; c <= x2 + y2; c += s)
        cairo_move_to(cr, x1 - 1, c - x1 + 1), cairo_line_to(cr, x1 + span + 1, c - x1 - span - 1);
    };
    switch (brush.style) {
      case BrushStyle::Horizontal: horizontal(); break;
      case BrushStyle::Vertical: vertical(); break;
      case BrushStyle::FDiagonal: fdiag(); break;
      case BrushStyle::BDiagonal: bdiag(); break;
      case BrushStyle::Cross: horizontal(), vertical(); break;
      case BrushStyle::DiagCross: fdiag(), bdiag(); break;
      // Solid returned earlier; any other style adds no lines, so the stroke below draws nothing.
      default: break;
    }
    // One stroke draws all the hatch lines together.
    cairo_stroke(cr);
    cairo_restore(cr);
  }

  template <class PathFn>
  void StrokeWithPen(PathFn path) {
    if (!Strokes()) return;
    cairo_new_path(cr);
    path(StrokeOffset());
    ApplyPen();
    cairo_stroke(cr);
  }
};

CairoCanvas::CairoCanvas(int width, int height, double dpi, Color background) : impl_(std::make_unique<Impl>()) {
  // Sides and area are both bounded: 20000 x 20000 passes the side limit but is 400 megapixels and
  // throws.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels)
    throw Exception("page raster " + std::to_string(width) + " x " + std::to_string(height) + " is out of range");
  // A non-positive or non-finite dpi falls back to kReportDpi.
  impl_->dpi = dpi > 0 && std::isfinite(dpi) ? dpi : kReportDpi;
  impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // cairo returns an error surface rather than null. If this throws, the Impl member is destroyed
  // with the half-built object and frees that surface.
  if (cairo_surface_status(impl_->surface) != CAIRO_STATUS_SUCCESS)
    throw Exception("cannot create a page raster of " + std::to_string(width) + " x " + std::to_string(height));
  impl_->cr = cairo_create(impl_->surface);
  // Even-odd filling leaves holes where sub-paths overlap, such as the inner part of a
  // self-intersecting polygon.
  cairo_set_fill_rule(impl_->cr, CAIRO_FILL_RULE_EVEN_ODD);
  // Glyphs are drawn unhinted with grey smoothing, so their shapes scale evenly with dpi.
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(impl_->cr, fo);
  cairo_font_options_destroy(fo);
  // A new image surface starts fully transparent, so a transparent background needs no paint.
  if (!IsTransparent(background)) {
    SetColor(impl_->cr, background);
    cairo_paint(impl_->cr);
  }
}

CairoCanvas::~CairoCanvas() = default;

std::unique_ptr<CairoCanvas> CairoCanvas::ForReportSize(long double widthUnits, long double heightUnits, double dpi,
                                                        Color background) {
  // nearbyint under the default rounding mode rounds halves to even, so 2.5 becomes 2.
  double w = std::nearbyint(UnitsToPixels(widthUnits, dpi)), h = std::nearbyint(UnitsToPixels(heightUnits, dpi));
  // Written as a negated test so NaN sizes are rejected too; the pixel total is checked by the
  // constructor.
  if (!(w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide))
    throw Exception("page raster " + std::to_string(w) + " x " + std::to_string(h) + " is out of range");
  return std::make_unique<CairoCanvas>(static_cast<int>(w), static_cast<int>(h), dpi, background);
}

int CairoCanvas::PixelWidth() const { return cairo_image_surface_get_width(impl_->surface); }
int CairoCanvas::PixelHeight() const { return cairo_image_surface_get_height(impl_->surface); }
double CairoCanvas::Dpi() const { return impl_->dpi; }

// Sets the context antialias used for shapes and lines; glyph smoothing comes from the font
// options set in the constructor.
void CairoCanvas::SetAntialias(bool on) {
  cairo_set_antialias(impl_->cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// Returns straight-alpha pixels tagged with the canvas dpi on both axes.
Picture CairoCanvas::ToPicture() const {
  Picture p = FromSurface(impl_->surface);
  p.SetDpi(impl_->dpi, impl_->dpi);
  return p;
}

void CairoCanvas::WritePng(const std::string& path) const {
  WriteFileAtomically(path, EncodePng(ToPicture()));
}

void CairoCanvas::SetPen(const Pen& pen) { impl_->pen = pen; }
void CairoCanvas::SetBrush(const Brush& brush) { impl_->brush = brush; }
const Pen& CairoCanvas::GetPen() const { return impl_->pen; }
const Brush& CairoCanvas::GetBrush() const { return impl_->brush; }

void CairoCanvas::Line(PointD a, PointD b) {
  // A line with any non-finite endpoint is skipped.
  if (!Finite(a.x) || !Finite(a.y) || !Finite(b.x) || !Finite(b.y)) return;
  impl_->StrokeWithPen([&](double o) {
    cairo_move_to(impl_->cr, a.x + o, a.y + o);
    cairo_line_to(impl_->cr, b.x + o, b.y + o);
  });
}

void CairoCanvas::Polyline(std::span<const PointD> pts) {
  // Fewer than two points draw nothing.
  if (pts.size() < 2 || !Finite(pts)) return;
  impl_->StrokeWithPen([&](double o) {
    cairo_move_to(impl_->cr, pts[0].x + o, pts[0].y + o);
    for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(impl_->cr, pts[i].x + o, pts[i].y + o);
  });
}

namespace {

// An ellipse (or part of one) in `r`, inset by `inset` on every side; false when it is empty.
bool EllipsePath(cairo_t* cr, const RectD& r, double inset, double start, double end, bool negative) {
  // Radii come from half the absolute size minus the inset; if either is 0 or less, nothing is
  // added to the path. The arc is traced on a unit circle in a scaled space, and cairo keeps paths
  // in device space, so the restore before stroking stops the pen width from being stretched.
  double rx = std::fabs(r.Width()) / 2 - inset, ry = std::fabs(r.Height()) / 2 - inset;
  if (rx <= 0 || ry <= 0) return false;
  cairo_save(cr);
  cairo_translate(cr, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  cairo_scale(cr, rx, ry);
  // arc_negative is used for positive sweeps, following the angle sign flip in Arc.
  if (negative) cairo_arc_negative(cr, 0, 0, 1, start, end);
  else cairo_arc(cr, 0, 0, 1, start, end);
  cairo_restore(cr);
  return true;
}

// Swaps edges so that Width and Height are never negative.
RectD Normalised(const RectD& r) {
  return RectD{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

void RoundRectPath(cairo_t* cr, const RectD& r, double cw, double ch) {
  // Each radius is half the corner size, capped at half the side. A 100 x 40 rectangle with 60 x
  // 60 corners gets rx=30 and ry=20.
  double rx = std::min(std::fabs(cw) / 2, r.Width() / 2), ry = std::min(std::fabs(ch) / 2, r.Height() / 2);
  // Zero corner sizes give a plain rectangle.
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    return;
  }
  auto corner = [&](double cx, double cy, double a1, double a2) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a1, a2);
    cairo_restore(cr);
  };
  // Starts a new sub-path, so the first arc is not joined to an earlier current point.
  cairo_new_sub_path(cr);
  // Corners go top-right, bottom-right, bottom-left, top-left; cairo_arc joins each arc to the one
  // before with a straight edge.
  corner(r.right - rx, r.top + ry, -kPi / 2, 0);
  corner(r.right - rx, r.bottom - ry, 0, kPi / 2);
  corner(r.left + rx, r.bottom - ry, kPi / 2, kPi);
  corner(r.left + rx, r.top + ry, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

}  // namespace

void CairoCanvas::Arc(const RectD& bounds, double start, double sweep) {
  if (!Finite(bounds) || !Finite(start) || !Finite(sweep) || sweep == 0) return;
  // Sweeps beyond a full turn are clamped to ±360.
  sweep = std::clamp(sweep, -360.0, 360.0);
  // Counter-clockwise on the page is the negative direction with y pointing down.
  double a1 = -start * kPi / 180, a2 = -(start + sweep) * kPi / 180;
  impl_->StrokeWithPen([&](double o) {
    RectD r{bounds.left + o, bounds.top + o, bounds.right + o, bounds.bottom + o};
    // Flat bounds add no path, so nothing is drawn.
    EllipsePath(impl_->cr, r, 0, a1, a2, sweep > 0);
  });
}

void CairoCanvas::Rectangle(const RectD& in) {
  if (!Finite(in)) return;
  RectD r = Normalised(in);
  // The fill covers the exact rectangle, while the stroke is inset by the offset on each side.
  // With a 1-pixel pen, edges 10 and 20 are stroked at 10.5 and 19.5, inside pixels 10..19.
  impl_->FillWithBrush([&](double) { cairo_rectangle(impl_->cr, r.left, r.top, r.Width(), r.Height()); });
  impl_->StrokeWithPen([&](double o) {
    double w = std::max(r.Width() - 2 * o, 0.0), h = std::max(r.Height() - 2 * o, 0.0);
    cairo_rectangle(impl_->cr, r.left + o, r.top + o, w, h);
  });
}

void CairoCanvas::RoundRect(const RectD& in, double cw, double ch) {
  if (!Finite(in) || !Finite(cw) || !Finite(ch)) return;
  RectD r = Normalised(in);
  impl_->FillWithBrush([&](double) { RoundRectPath(impl_->cr, r, cw, ch); });
  impl_->StrokeWithPen([&](double o) {
    // max keeps the inset edges from crossing when the rectangle is narrower than twice the
    // offset.
    RectD s{r.left + o, r.top + o, std::max(r.right - o, r.left + o), std::max(r.bottom - o, r.top + o)};
    RoundRectPath(impl_->cr, s, cw, ch);
  });
}

void CairoCanvas::Ellipse(const RectD& in) {
  if (!Finite(in)) return;
  RectD r = Normalised(in);
  impl_->FillWithBrush([&](double) { EllipsePath(impl_->cr, r, 0, 0, 2 * kPi, false); });
  impl_->StrokeWithPen([&](double o) {
    // The outline shrinks both radii by the offset around the same centre. If that leaves nothing,
    // the bounds' diagonal is drawn as a line instead.
    if (!EllipsePath(impl_->cr, r, o, 0, 2 * kPi, false)) {
      cairo_move_to(impl_->cr, r.left + o, r.top + o);  // flat: a line, as the bounds say
      cairo_line_to(impl_->cr, r.right + o, r.bottom + o);
    } else {
      // Closes the full turn so the start and end points are joined.
      cairo_close_path(impl_->cr);
    }
  });
}

void CairoCanvas::Polygon(std::span<const PointD> pts) {
  if (pts.size() < 2 || !Finite(pts)) return;
  // The same path serves both passes: 0 for the fill and StrokeOffset() for the outline.
  auto path = [&](double o) {
    cairo_move_to(impl_->cr, pts[0].x + o, pts[0].y + o);
    for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(impl_->cr, pts[i].x + o, pts[i].y + o);
    cairo_close_path(impl_->cr);
  };
  impl_->FillWithBrush(path);
  impl_->StrokeWithPen(path);
}

void CairoCanvas::FillRect(const RectD& in, Color color, double opacity) {
  // Opacity of 0 or less, or NaN, draws nothing, and values above 1 are clamped. Pen and brush are
  // ignored here.
  if (!Finite(in) || IsTransparent(color) || !(opacity > 0)) return;
  RectD r = Normalised(in);
  cairo_new_path(impl_->cr);
  cairo_rectangle(impl_->cr, r.left, r.top, r.Width(), r.Height());
  RGB8 v = ToRGB(color);
  cairo_set_source_rgba(impl_->cr, v.r / 255.0, v.g / 255.0, v.b / 255.0, std::min(opacity, 1.0));
  cairo_fill(impl_->cr);
}

void CairoCanvas::DrawPicture(const std::shared_ptr<const Picture>& picture, const RectD& dest,
                              PictureQuality quality) {
  // A negative destination width or height is allowed and mirrors the picture through a negative
  // scale.
  if (!picture || picture->Empty() || !Finite(dest) || dest.Width() == 0 || dest.Height() == 0) return;
  cairo_surface_t* surface = nullptr;
  // Big pictures are converted for this one call: a cached copy would outlive the decoded
  // pixels (which their owner releases after drawing) and double what each one costs.
  constexpr std::size_t kMaxCachedBytes = 16u << 20;
  // Frees the one-off surface when the call ends.
  struct Temporary {
    cairo_surface_t* s = nullptr;
    ~Temporary() {
      if (s) cairo_surface_destroy(s);
    }
  } temporary;
  // The cache is keyed by address, which a new picture may reuse after an old one is freed, so the
  // stored weak pointer is compared as well.
  auto it = impl_->pictures.find(picture.get());
  if (picture->Pixels().size() > kMaxCachedBytes) {
    if (it != impl_->pictures.end()) {
      cairo_surface_destroy(it->second.second);
      impl_->pictures.erase(it);
    }
    surface = temporary.s = ToSurface(*picture);
  } else if (it != impl_->pictures.end() && it->second.first.lock() == picture) {
    surface = it->second.second;
  } else {
    if (it != impl_->pictures.end()) {
      cairo_surface_destroy(it->second.second);
      impl_->pictures.erase(it);
    }
    // Drop entries whose pictures are gone before adding another.
    for (auto i = impl_->pictures.begin(); i != impl_->pictures.end();) {
      if (i->second.first.expired()) {
        cairo_surface_destroy(i->second.second);
        i = impl_->pictures.erase(i);
      } else {
        ++i;
      }
    }
    surface = ToSurface(*picture);
    // Keeps a weak reference to the picture, so the cache never keeps it alive.
    impl_->pictures[picture.get()] = {picture, surface};
  }
  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_translate(cr, dest.left, dest.top);
  // Maps picture pixels onto the destination: a 200-pixel-wide picture in a 100-unit-wide
  // destination gets a scale of 0.5.
  cairo_scale(cr, dest.Width() / picture->Width(), dest.Height() / picture->Height());
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  // PAD repeats the edge pixels, so filtering does not fade the borders to transparent.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, quality == PictureQuality::Fast      ? CAIRO_FILTER_NEAREST
                                    : quality == PictureQuality::Default ? CAIRO_FILTER_GOOD
                                                                         : CAIRO_FILTER_BEST);
  // The rectangle is in picture coordinates, so the fill covers exactly the destination.
  cairo_rectangle(cr, 0, 0, picture->Width(), picture->Height());
  cairo_fill(cr);
  cairo_restore(cr);
}

void CairoCanvas::DrawGlyphs(const GlyphRun& run) {
  // Empty runs, transparent colour, and non-positive or non-finite sizes are skipped.
  if (run.glyphs.empty() || IsTransparent(run.color) || !Finite(run.size) || run.size <= 0) return;
  // May throw, so it runs before cairo_save to keep saves and restores paired.
  const FaceEntry& face = LoadFace(run.face);
  cairo_t* cr = impl_->cr;
  // Sizes in points are converted at the canvas dpi; otherwise they are already pixels.
  double size = run.sizeInPoints ? PointsToPixels(run.size, impl_->dpi) : run.size;
  std::vector<cairo_glyph_t> glyphs;
  glyphs.reserve(run.glyphs.size());
  for (const Glyph& g : run.glyphs)
    if (Finite(g.x) && Finite(g.y)) glyphs.push_back(cairo_glyph_t{g.id, g.x, g.y});
  if (glyphs.empty()) return;
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_set_font_face(cr, face.cairo);
  cairo_matrix_t m;
  // The font matrix scales to size and, for italics, shears by -0.2: a point 1 em above the
  // baseline (y=-1) moves 0.2 em to the right.
  cairo_matrix_init(&m, size, 0, (run.style & kGlyphItalic) ? -0.2 * size : 0, size, 0, 0);
  cairo_set_font_matrix(cr, &m);
  SetColor(cr, run.color);
  // Synthetic bold fills the outlines, then strokes them at size/30, so 30-pixel text gains 1
  // pixel of weight.
  if (run.style & kGlyphBold) {
    cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_set_line_width(cr, size / 30);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
  } else {
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  }
  if (run.style & (kGlyphUnderline | kGlyphStrikeOut)) {
    double advance = run.advance;
    // An advance of zero is replaced by the measured x advance of the glyphs.
    if (advance == 0) {
      cairo_text_extents_t ext;
      cairo_glyph_extents(cr, glyphs.data(), static_cast<int>(glyphs.size()), &ext);
      advance = ext.x_advance;
    }
    double x = glyphs.front().x, y = glyphs.front().y;
    auto bar = [&](double pos, double thickness) {
      // Bars are at least 1 pixel thick and centred at pos em above the first glyph's origin. An
      // underline at -0.1 and size 20 sits 2 pixels below the baseline.
      double t = std::max(thickness * size, 1.0);
      cairo_rectangle(cr, x, y - pos * size - t / 2, advance, t);
      cairo_fill(cr);
    };
    if (run.style & kGlyphUnderline) bar(face.underlinePos, face.underlineThickness);
    if (run.style & kGlyphStrikeOut) bar(face.strikePos, face.strikeThickness);
  }
  // Restores the font, matrix and source that were changed for this run.
  cairo_restore(cr);
}

void CairoCanvas::PushClip(const RectD& in) {
  // Saves before the finiteness check, so PopClip always has a matching entry even when no clip is
  // set.
  Save();
  if (!Finite(in)) return;
  RectD r = Normalised(in);
  cairo_new_path(impl_->cr);
  cairo_rectangle(impl_->cr, r.left, r.top, r.Width(), r.Height());
  // The new clip intersects any clip already in force.
  cairo_clip(impl_->cr);
}

void CairoCanvas::PopClip() { Restore(); }

void CairoCanvas::Save() {
  // cairo_save covers transform and clip but not Impl's pen and brush, so those are pushed
  // alongside it.
  impl_->stack.emplace_back(impl_->pen, impl_->brush);
  cairo_save(impl_->cr);
}

void CairoCanvas::Restore() {
  // An unmatched Restore does nothing, so cairo_restore is never called without a save.
  if (impl_->stack.empty()) return;
  impl_->pen = impl_->stack.back().first;
  impl_->brush = impl_->stack.back().second;
  impl_->stack.pop_back();
  cairo_restore(impl_->cr);
}

void CairoCanvas::Translate(double dx, double dy) {
  if (Finite(dx) && Finite(dy)) cairo_translate(impl_->cr, dx, dy);
}

void CairoCanvas::Scale(double sx, double sy) {
  // A singular matrix would put the raster context into a permanent error state.
  auto safe = [](double v) { return !Finite(v) ? 1.0 : std::fabs(v) < 1e-9 ? (v < 0 ? -1e-9 : 1e-9) : v; };
  cairo_scale(impl_->cr, safe(sx), safe(sy));
}

void CairoCanvas::Rotate(double degrees) {
  // Negated, so positive degrees turn counter-clockwise on the y-down page.
  if (Finite(degrees)) cairo_rotate(impl_->cr, -degrees * kPi / 180);
}

// Sizes below 1 become 1. An empty source gives a blank picture of that size, and an unchanged
// size returns a copy.
Picture ScalePicture(const Picture& picture, int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (picture.Empty()) return Picture(width, height, 0);
  if (width == picture.Width() && height == picture.Height()) return picture;
  if (static_cast<std::uint64_t>(width) * height > kMaxPicturePixels || width > CairoCanvas::kMaxSide ||
      height > CairoCanvas::kMaxSide)
    throw Exception("scaled picture size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range");
  cairo_surface_t* src = ToSurface(picture);
  cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(dst);
  cairo_scale(cr, static_cast<double>(width) / picture.Width(), static_cast<double>(height) / picture.Height());
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // SOURCE writes the filtered pixels, alpha included, instead of blending them onto the
  // destination.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  // The context is destroyed before the pixels are read back.
  cairo_destroy(cr);
  Picture out = FromSurface(dst);
  cairo_surface_destroy(dst);
  cairo_surface_destroy(src);
  // The scaled picture keeps the source's dpi.
  out.SetDpi(picture.DpiX(), picture.DpiY());
  return out;
}

}  // namespace qpx
