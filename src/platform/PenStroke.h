#pragma once
#include <algorithm>
#include <vector>

#include "platform/Canvas.h"

namespace qpx {

// How a pen strokes: its dash lengths in device pixels (none when solid) and the cap that goes with
// them. Every canvas strokes through this, so that preview, pictures and PDF draw the same dashes.
struct PenStroke {
  std::vector<double> dash;
  LineCap cap = LineCap::Square;
};
inline PenStroke StrokeOf(const Pen& pen) {
  const double w = pen.width > 0 ? pen.width : 1;
  const double u = pen.dashUnit > 0 ? pen.dashUnit : std::max(w, 1.0);
  PenStroke s;
  s.cap = pen.cap;
  switch (pen.style) {
    case PenStyle::Dash: s.dash = {6 * u, 6 * u}; break;
    case PenStyle::Dot: s.dash = {2 * u, 6 * u}; break;
    case PenStyle::DashDot: s.dash = {6 * u, 6 * u, 2 * u, 6 * u}; break;
    case PenStyle::DashDotDot: s.dash = {6 * u, 6 * u, 2 * u, 6 * u, 2 * u, 6 * u}; break;
    case PenStyle::Square: s.dash = {u, u}; break;
    case PenStyle::AltDot:
      if (w <= 1) {
        s.dash = {1, 1};
      } else {
        s.dash = {0, 2 * w};
        s.cap = LineCap::Round;
      }
      return s;
    default: break;
  }
  if (!s.dash.empty()) s.cap = LineCap::Flat;
  return s;
}

}  // namespace qpx
