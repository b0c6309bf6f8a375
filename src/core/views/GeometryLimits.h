#pragma once
// Range checks for positions, sizes, widths and gaps. A template or a script that gives one
// beyond kMaxReportUnits (or not a number) is refused with an error naming the value; code
// that computes geometry itself is clamped instead, so drawing never meets such a value.
#include <charconv>
#include <cmath>
#include <string>

#include "core/Component.h"
#include "meta/ClassInfo.h"
#include "platform/Error.h"

namespace qpx {

// About 26 km: far beyond any paper or band, small enough that any scale times it stays inside
// the device range.
inline constexpr long double kMaxReportUnits = 1e8L;

inline bool InReportRange(long double v, long double limit = kMaxReportUnits) {
  return std::fabs(v) <= limit;  // false for NaN
}

inline std::string ReportRangeText(long double v, long double limit = kMaxReportUnits) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v));
  char lim[32];
  auto l = std::to_chars(lim, lim + sizeof lim, static_cast<long long>(limit));
  return "'" + std::string(buf, r.ptr) + "' is out of range (-" + std::string(lim, l.ptr) + " to " +
         std::string(lim, l.ptr) + ")";
}

inline void CheckReportRange(long double v, long double limit = kMaxReportUnits) {
  if (!InReportRange(v, limit)) throw Exception("SGeometryOutOfRange", ReportRangeText(v, limit));
}

// A component's own position or size: refused while a template is read, clamped otherwise.
inline long double CheckedComponentUnits(const TqpxComponent& c, long double v) {
  if (InReportRange(v)) return v;
  if (c.IsLoading()) CheckReportRange(v);
  if (!(v == v)) return 0;
  return v > 0 ? kMaxReportUnits : -kMaxReportUnits;
}

// Wraps a Float property's setters (plain and extended) with the range check, so templates and
// scripts cannot set an absurd value; `scale` converts the property's unit to report units.
inline PropInfo& LimitUnits(PropInfo& p, long double scale = 1) {
  const PropInfo old = p;
  const long double limit = kMaxReportUnits / scale;
  p.Accessors([old](const Object& o) { return old.Get(o); },
              [old, limit](Object& o, const Value& v) {
                if (v.IsNumber()) CheckReportRange(static_cast<long double>(v.ToDouble()), limit);
                old.Set(o, v);
              });
  p.ExtendedAccessors([old](const Object& o) { return old.GetExtended(o); },
                      [old, limit](Object& o, long double v) {
                        CheckReportRange(v, limit);
                        old.SetExtended(o, v);
                      });
  return p;
}

}  // namespace qpx
