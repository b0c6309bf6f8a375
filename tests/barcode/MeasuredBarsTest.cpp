// Symbologies zbar cannot read: the pages are built and drawn at 300 dpi, and the bars measured
// from the picture are compared with the published patterns.
#include <gtest/gtest.h>

#include <cmath>

#include "Fixture.h"

namespace qpx {
namespace {

using bctest::FixturePage;

constexpr double kModulePixels = 300.0 / 96.0;

bool Dark(const Picture& p, int x, int y) {
  const std::uint8_t* px = p.Row(y) + static_cast<std::size_t>(x) * 4;
  return px[0] + px[1] + px[2] < 3 * 128;
}

struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive
};

Box DarkBox(const Picture& p) {
  Box b{p.Width(), p.Height(), -1, -1};
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x)
      if (Dark(p, x, y)) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

// Widths in modules of the alternating bars and spaces along row y.
std::string RowWidths(const Picture& p, const Box& b, int y) {
  std::string out;
  int x = b.x0;
  while (x <= b.x1) {
    const bool d = Dark(p, x, y);
    int n = 0;
    while (x <= b.x1 && Dark(p, x, y) == d) ++x, ++n;
    out += static_cast<char>('0' + std::lrint(n / kModulePixels));
  }
  return out;
}

// Per bar (found along row `mid`, which every bar crosses): "F" full, "A" ascender, "D"
// descender, "T" tracker.
std::string BarStates(const Picture& p, const Box& b, int mid) {
  const int tol = 2;
  std::string out;
  for (int x = b.x0; x <= b.x1;) {
    if (!Dark(p, x, mid)) {
      ++x;
      continue;
    }
    int end = x;
    while (end <= b.x1 && Dark(p, end, mid)) ++end;
    const int cx = (x + end - 1) / 2;
    int top = mid, bottom = mid;
    while (top > b.y0 && Dark(p, cx, top - 1)) --top;
    while (bottom < b.y1 && Dark(p, cx, bottom + 1)) ++bottom;
    const bool up = top <= b.y0 + tol, down = bottom >= b.y1 - tol;
    out += up && down ? 'F' : up ? 'A' : down ? 'D' : 'T';
    x = end;
  }
  return out;
}

std::string MsiReference(const std::string& digits) {
  std::string s = "21";
  for (char c : digits)
    for (int bit = 3; bit >= 0; --bit) s += ((c - '0') >> bit) & 1 ? "21" : "12";
  return s + "121";
}

struct MeasuredCase {
  const char* type;
  const char* text;
  bool check;
  bool states;  // compare bar heights instead of widths
  std::string reference;
};

TEST(BarcodeMeasured, BarsMatchPublishedPatterns) {
  const MeasuredCase cases[] = {
      {"bcCode_2_5_industrial", "1234", false, false,
       "212111" "2111111121" "1121111121" "2121111111" "1111211121" "21112"},
      {"bcCode_2_5_matrix", "1234", false, false, "311111" "211121" "121121" "221111" "112121" "31111"},
      {"bcCodeMSI", "1234567", true, false, MsiReference("12345674")},
      {"bcCodeMSI", "82345", true, false, MsiReference("823450")},
      {"bcCodeUPC_E1", "123456", false, false, "111" "2221" "2122" "1141" "2311" "1231" "4111" "111111"},
      {"bcPharmacode", "1", false, false, "1"},
      {"bcPharmacode", "2", false, false, "3"},
      {"bcPharmacode", "3", false, false, "121"},
      {"bcPharmacode", "1234", false, false, "1212323212321212323"},
      // Full bars "F", half bars "D" (they stand on the baseline): 12345 and its correction 5.
      {"bcCodePostNet", "12345", false, true, "F" "DDDFF" "DDFDF" "DDFFD" "DFDDF" "DFDFD" "DFDFD" "F"},
      {"bcCodeUSPSIntelligentMail", "01234567094987654321", false, true,
       "ATTFATTDTTADTAATTDTDTATTDAFDDFADFDFTFFFFFTATFAAAATDFFTDAADFTFDTDT"},
      {"bcCodeUSPSIntelligentMail", "0123456709498765432101234", false, true,
       "DTTAFADDTTFTDTFTFDTDDADADAFADFATDDFTAAAFDTTADFAAATDFDTDFADDDTDFFT"},
      {"bcCodeUSPSIntelligentMail", "01234567094987654321012345678", false, true,
       "ADFTTAFDTTTTFATTADTAAATFTFTATDAAAFDDADATATDTDTTDFDTDATADADTDFFTFA"},
      {"bcCodeUSPSIntelligentMail", "01234567094987654321012345678 91", false, true,
       "AADTFFDFTDADTAADAATFDTDDAAADDTDTTDAFADADDDTFFFDDTTTADFAAADFTDAADA"},
  };
  std::vector<FixturePage> pages;
  // Intelligent Mail is drawn at half size to fit the page.
  for (const auto& c : cases)
    pages.push_back({c.type, c.text, c.check, 0,
                     std::string("ShowText=\"False\"") + (c.states && c.reference.size() == 65 ? " Zoom=\"0.5\"" : "")});
  const auto dir = bctest::TempFolder("bc-measured");
  const auto tpl = dir / "measured.qt3";
  bctest::WriteFile(tpl, bctest::FixtureTemplate(pages));
  auto r = test::RunQpx({"build", tpl.string(), "-o", (dir / "m.png").string(), "--dpi", "300"}, {{}, {}, 600});
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].type) + " " + cases[i].text);
    const Picture pic = DecodePictureFile((dir / ("m-" + std::to_string(i + 1) + ".png")).string());
    const Box b = DarkBox(pic);
    ASSERT_GE(b.x1, b.x0);
    if (cases[i].states) {
      // Every four-state bar crosses the middle; POSTNET's half bars only the bottom.
      const int row = std::string(cases[i].type) == "bcCodePostNet" ? b.y1 - 1 : (b.y0 + b.y1) / 2;
      EXPECT_EQ(BarStates(pic, b, row), cases[i].reference);
    } else {
      EXPECT_EQ(RowWidths(pic, b, (b.y0 + b.y1) / 2), cases[i].reference);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qpx
