#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "TextTestUtil.h"
#include "platform/RecordingCanvas.h"
#include "platform/fonts/FontService.h"

namespace qpx {
namespace {

// A drawn glyph in device coordinates (unrotated drawings only).
struct Placed {
  std::uint32_t id;
  double x, y;
  std::string file;
  double size;
};

struct Drawing {
  std::vector<GlyphRun> runs;     // as recorded, positions made absolute
  std::vector<Placed> glyphs;
  std::vector<rec::Line> lines;
  std::vector<double> rotations;
  std::vector<rec::PushClip> clips;
};

class PrinterCanvas : public RecordingCanvas {
public:
  using RecordingCanvas::RecordingCanvas;
  bool IsPrinter() const override { return true; }
};

Drawing Draw(TqpxDrawText& dt, double dpi, THAlign h = haLeft, TqpxVAlign v = vaTop,
             TqpxUnderlinesTextMode ul = ulmNone, bool printer = false) {
  PrinterCanvas printerCanvas(dpi);
  RecordingCanvas screenCanvas(dpi);
  RecordingCanvas& canvas = printer ? printerCanvas : screenCanvas;
  dt.DrawText(canvas, h, v, ul);
  Drawing d;
  double tx = 0, ty = 0;
  for (const Record& r : canvas.Records()) {
    if (auto* t = std::get_if<rec::Translate>(&r)) {
      tx = t->dx;
      ty = t->dy;
    } else if (std::get_if<rec::Restore>(&r)) {
      tx = ty = 0;
    } else if (auto* g = std::get_if<rec::DrawGlyphs>(&r)) {
      GlyphRun run = g->run;
      for (Glyph& gl : run.glyphs) {
        gl.x += tx;
        gl.y += ty;
        d.glyphs.push_back(Placed{gl.id, gl.x, gl.y, run.face.file, run.size});
      }
      d.runs.push_back(run);
    } else if (auto* l = std::get_if<rec::Line>(&r)) {
      d.lines.push_back(*l);
    } else if (auto* ro = std::get_if<rec::Rotate>(&r)) {
      d.rotations.push_back(ro->degrees);
    } else if (auto* c = std::get_if<rec::PushClip>(&r)) {
      d.clips.push_back(*c);
    }
  }
  return d;
}

void Scale(TqpxDrawText& dt, double dpi, int width, int height) {
  long double s = dpi / 96.0L;
  TqpxIntRect orig{0, 0, width, height};
  TqpxIntRect scaled{0, 0, static_cast<int>(std::lrint(width * s)), static_cast<int>(std::lrint(height * s))};
  dt.SetDimensions(s, s, 1, orig, scaled);
}

// Breaks never depend on the device; every drawn line is its 600-ppi width scaled.
TEST(TextDraw, SameLinesAndWidthsAtEveryResolution) {
  const std::string text =
      "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs!\n"
      "Sphinx of black quartz, judge my vow; how vexingly quick daft zebras jump.";
  std::vector<std::vector<std::uint32_t>> reference;
  for (double dpi : {96.0, 300.0, 1200.0}) {
    SCOPED_TRACE(dpi);
    test::Options o;
    o.width = 180;
    auto dt = test::Layout(text, o);
    Scale(*dt, dpi, 180, 400);
    Drawing d = Draw(*dt, dpi);
    ASSERT_EQ(static_cast<int>(d.runs.size()), dt->LineCount());  // one style: one run per line
    std::vector<std::vector<std::uint32_t>> ids;
    double lastY = -1;
    for (int i = 0; i < dt->LineCount(); ++i) {
      const GlyphRun& run = d.runs[static_cast<std::size_t>(i)];
      ASSERT_EQ(run.glyphs.size(), dt->Line32(i).size());
      double expected = dt->LineWidth600(i) * dpi / 600.0;
      EXPECT_NEAR(run.advance, expected, 1.0) << dt->Line(i);
      // The last glyph starts where the layout put it and ends at the line's width.
      const FontInstance& inst = FontInstance::Get("Arial", false, false, 83);
      double lastAdvance = static_cast<double>(inst.Map(dt->Line32(i).back()).advance) / 65536.0 * dpi / 600.0;
      EXPECT_NEAR(run.glyphs.back().x - run.glyphs.front().x + lastAdvance, expected, 1.0);
      EXPECT_EQ(run.size, std::lrint(10 * dpi / 72.0));
      EXPECT_GT(run.glyphs.front().y, lastY);
      lastY = run.glyphs.front().y;
      std::vector<std::uint32_t> line;
      for (const Glyph& g : run.glyphs) line.push_back(g.id);
      ids.push_back(line);
    }
    if (reference.empty()) reference = ids;
    EXPECT_EQ(ids, reference);
    // Lines are spaced by the layout's line height, scaled.
    if (d.runs.size() > 2) {
      double pitch = (d.runs.back().glyphs[0].y - d.runs.front().glyphs[0].y) / static_cast<double>(d.runs.size() - 1);
      EXPECT_NEAR(pitch, static_cast<double>(dt->LineHeight()) * dpi / 96.0, 1.0);
    }
  }
  EXPECT_GT(reference.size(), 2u);

  // A printer at 600 dpi draws the layout's own pixels, sized by its resolution and print scale.
  test::Options o;
  o.width = 180;
  auto dt = test::Layout(text, o);
  TqpxIntRect orig{0, 0, 180, 400};
  TqpxIntRect scaled{0, 0, 180 * 600 / 96, 400 * 600 / 96};
  dt->SetDimensions(600.0L / 96, 600.0L / 96, 1, orig, scaled);
  Drawing d = Draw(*dt, 600, haLeft, vaTop, ulmNone, true);
  ASSERT_EQ(static_cast<int>(d.runs.size()), dt->LineCount());
  for (int i = 0; i < dt->LineCount(); ++i) {
    EXPECT_NEAR(d.runs[static_cast<std::size_t>(i)].advance, dt->LineWidth600(i), 1e-6);
    EXPECT_EQ(d.runs[static_cast<std::size_t>(i)].size, 83);
  }
}

std::vector<Placed> ByX(std::vector<Placed> g) {
  std::sort(g.begin(), g.end(), [](const Placed& a, const Placed& b) { return a.x < b.x; });
  return g;
}

TEST(TextDraw, HebrewAndArabicInVisualOrderWithJoinedLetters) {
  const FontInstance& inst = FontInstance::Get("Arial", false, false, 83);
  {
    auto dt = test::Layout("abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");  // "abc shalom"
    Scale(*dt, 96, 10000, 100);
    auto glyphs = ByX(Draw(*dt, 96).glyphs);
    std::u32string visual = U"abc \u05DD\u05D5\u05DC\u05E9";
    ASSERT_EQ(glyphs.size(), visual.size());
    for (std::size_t i = 0; i < visual.size(); ++i) {
      if (visual[i] == U' ') continue;
      EXPECT_EQ(glyphs[i].id, inst.Map(visual[i]).glyph) << i;
    }
  }
  {
    // "salam": seen, lam, alef, meem. Seen and lam join forward, so neither is in its isolated form.
    std::u32string word = U"\u0633\u0644\u0627\u0645";
    auto dt = test::Layout("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85");
    Scale(*dt, 96, 10000, 100);
    auto glyphs = ByX(Draw(*dt, 96).glyphs);
    ASSERT_GE(glyphs.size(), 3u);
    // HarfBuzz on the same face gives the reference shapes, rightmost first in logical order.
    auto shaped = inst.Shape(word.data(), word.size(), true);
    ASSERT_EQ(glyphs.size(), shaped.size());
    for (std::size_t i = 0; i < shaped.size(); ++i) EXPECT_EQ(glyphs[i].id, shaped[i].glyph) << i;
    EXPECT_NE(glyphs.back().id, inst.Map(word[0]).glyph);  // seen, rightmost, in initial form
    EXPECT_EQ(glyphs.back().file, inst.Face(inst.Map(word[0]).slot).File());
  }
  {
    // Right-to-left reading puts the Hebrew word first, on the right.
    test::Options o;
    auto dt = std::make_unique<TqpxDrawText>();
    dt->SetOptions(true, false, true, false, true, true, 0);
    Scale(*dt, 96, 10000, 100);
    dt->SetText("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc");
    auto glyphs = ByX(Draw(*dt, 96).glyphs);
    ASSERT_EQ(glyphs.size(), 8u);
    EXPECT_EQ(glyphs[0].id, inst.Map(U'a').glyph);
    EXPECT_EQ(glyphs[7].id, inst.Map(U'\u05E9').glyph);
  }
}

TEST(TextDraw, AlignmentAndJustification) {
  test::Options o;
  o.font.Name = "Courier New";
  o.width = 80;  // "aaa bbb" / "ccc ddd"
  auto measure = [&](THAlign a) {
    auto dt = test::Layout("aaa bbb ccc ddd", o);
    Scale(*dt, 96, 80, 100);
    return Draw(*dt, 96, a).runs;
  };
  // Courier: 49.81 px at 600 ppi per character = 7.97 device pixels at 96 dpi.
  auto left = measure(haLeft);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].glyphs.front().x, 0);
  auto right = measure(haRight);
  EXPECT_NEAR(right[0].glyphs.front().x + right[0].advance, 80, 1.0);
  auto center = measure(haCenter);
  EXPECT_NEAR(center[0].glyphs.front().x + center[0].advance / 2, 40, 1.0);
  auto block = measure(haBlock);
  // The paragraph's first line fills the width; its last line stays left-aligned.
  EXPECT_EQ(block[0].glyphs.front().x, 0);
  EXPECT_NEAR(block[0].advance, 80, 1e-6);
  EXPECT_GT(block[0].glyphs[4].x - block[0].glyphs[3].x, left[0].glyphs[4].x - left[0].glyphs[3].x + 1);
  EXPECT_EQ(block[1].glyphs.front().x, 0);
  EXPECT_NEAR(block[1].advance, left[1].advance, 1e-9);
}

TEST(TextDraw, StylesSubscriptsRotationClipAndRules) {
  auto dt = test::Layout("H<sub>2</sub>O <b><font color=red>x");
  Scale(*dt, 96, 10000, 100);
  Drawing d = Draw(*dt, 96);
  ASSERT_EQ(d.runs.size(), 4u);  // H, 2 (smaller, lower), "O ", x (bold red)
  EXPECT_LT(d.runs[1].size, d.runs[0].size);
  EXPECT_GT(d.runs[1].glyphs[0].y, d.runs[0].glyphs[0].y);
  EXPECT_EQ(d.runs[3].color, clRed);
  EXPECT_NE(d.runs[3].face.file, d.runs[0].face.file);  // the bold face
  ASSERT_EQ(d.clips.size(), 1u);
  EXPECT_EQ(d.clips[0].rect.right, 10000);

  auto rot = test::Layout("abc");
  rot->SetOptions(true, true, false, false, false, true, 450);
  Scale(*rot, 96, 100, 100);
  rot->SetText("abc");
  Drawing r = Draw(*rot, 96);
  ASSERT_EQ(r.rotations.size(), 1u);
  EXPECT_EQ(r.rotations[0], 90);
  EXPECT_TRUE(r.clips.empty());

  // Ruled lines on an empty text fill the box at the line pitch.
  TqpxDrawText empty;
  empty.SetGaps(0, 0, 2);
  Scale(empty, 96, 100, 100);
  empty.SetText(std::vector<std::string>{});
  Drawing u = Draw(empty, 96, haLeft, vaTop, ulmUnderlinesAll);
  ASSERT_GT(u.lines.size(), 3u);
  double pitch = u.lines[1].from.y - u.lines[0].from.y;
  EXPECT_EQ(pitch, 13 + 2);  // 10 pt at 96 dpi and 2 units spacing
  for (const auto& l : u.lines) EXPECT_LT(l.from.y, 100);
  EXPECT_TRUE(Draw(empty, 96).runs.empty());
}

}  // namespace
}  // namespace qpx
