// Absurd positions, sizes, widths and gaps: every geometric property of pages, bands and objects
// gets huge, negative and edge values in a generated template, and `qpx render --design` must end
// quickly with exit 0 or 1 and a message, never a signal or a sanitizer report.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/GeometryLimits.h"
#include "core/views/Memo.h"
#include "core/views/View.h"
#include "platform/RecordingCanvas.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

enum Where { kPage, kBand, kMemo, kShape, kLine, kPicture };

struct Property {
  Where where;
  const char* name;
  const char* extra = "";  // attributes that make the property matter
  bool integer = false;
  long double unitsPer = 1;  // report units per unit of the property (millimetres on pages)
};

const std::vector<Property>& Properties() {
  static const std::vector<Property> props = {
      {kPage, "PaperWidth", "", false, qp01cm},
      {kPage, "PaperHeight", "", false, qp01cm},
      {kPage, "LeftMargin", "", false, qp01cm},
      {kPage, "TopMargin", "", false, qp01cm},
      {kPage, "RightMargin", "", false, qp01cm},
      {kPage, "BottomMargin", "", false, qp01cm},
      {kPage, "ColumnWidth", "Columns=\"2\"", false, qp01cm},
      {kPage, "Columns", "", true},
      {kBand, "Left"},
      {kBand, "Top"},
      {kBand, "Width"},
      {kBand, "Height"},
      {kBand, "ColumnWidth", "Columns=\"2\""},
      {kBand, "ColumnGap", "Columns=\"2\" ColumnWidth=\"100\""},
      {kBand, "Columns", "", true},
      {kMemo, "Left"},
      {kMemo, "Top"},
      {kMemo, "Width"},
      {kMemo, "Height"},
      {kMemo, "Frame.Width", "Frame.Style=\"fsDash\""},
      {kMemo, "Frame.LeftLine.Width", "Frame.Style=\"fsDouble\""},
      {kMemo, "Frame.ShadowWidth", "Frame.DropShadow=\"True\""},
      {kMemo, "GapX"},
      {kMemo, "GapY"},
      {kMemo, "CharSpacing"},
      {kMemo, "LineSpacing"},
      {kMemo, "ParagraphGap"},
      {kMemo, "Rotation", "", true},
      {kMemo, "Font.Size", "", true},
      {kShape, "Curve", "Shape=\"skRoundRectangle\"", true},
      {kShape, "Frame.Width", "Frame.Style=\"fsSquare\""},
      {kLine, "ArrowLength", "ArrowEnd=\"True\" ArrowSolid=\"True\""},
      {kLine, "ArrowWidth", "ArrowStart=\"True\""},
      {kLine, "Width", "Diagonal=\"True\""},
      {kPicture, "Height", "Frame.Style=\"fsDot\" Frame.Width=\"3\""},
  };
  return props;
}

std::string Template(const Property& p, const std::string& value) {
  auto attr = [&](Where w) {
    if (p.where != w) return std::string();
    return " " + std::string(p.name) + "=\"" + value + "\" " + p.extra;
  };
  const char* cls = p.where == kShape ? "TqpxShapeView" : p.where == kLine ? "TqpxLineView"
                    : p.where == kPicture ? "TqpxPictureView" : "TqpxMemoView";
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TqpxReport>\n"
         "  <TqpxReportPage Name=\"Page1\" PaperWidth=\"100\" PaperHeight=\"80\" PaperSize=\"256\"" + attr(kPage) + ">\n"
         "    <TqpxMasterData Name=\"MasterData1\" Top=\"30\" Width=\"377\" Height=\"120\"" + attr(kBand) + ">\n"
         "      <" + cls + " Name=\"Obj1\" Left=\"10\" Top=\"10\" Width=\"150\" Height=\"60\" Frame.Typ=\"15\" "
         "Text=\"Some words that wrap over more than one line\"" + attr(p.where == kMemo ? kMemo : p.where) + "/>\n"
         "    </TqpxMasterData>\n  </TqpxReportPage>\n</TqpxReport>\n";
}

// Every case builds a template with one property set to an absurd value, renders it in design mode
// in a child process, and records any outcome other than a quick exit 0 or 1 with a message;
// failures are gathered and reported only after both worker threads have joined.
TEST(HostileGeometry, EveryGeometricPropertySurvivesAbsurdValues) {
  // Real-valued properties get a huge positive, a huge negative, the largest 32-bit int and a
  // large eight-digit value; integer properties get only the two 32-bit extremes.
  const std::vector<std::string> reals = {"1e300", "-1e20", "2147483647", "99999999"};
  const std::vector<std::string> ints = {"2147483647", "-2147483648"};
  struct Case {
    const Property* prop;
    std::string value;
  };
  std::vector<Case> cases;
  // One case per property per value, so the case list holds the property table crossed with its
  // own value list.
  for (const Property& p : Properties())
    for (const std::string& v : p.integer ? ints : reals) cases.push_back({&p, v});

  // The process id in the directory name keeps concurrent test runs from sharing files; the whole
  // directory is removed after the threads finish.
  const fs::path dir = fs::temp_directory_path() / ("qpx-hostile-geometry-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::atomic<std::size_t> next{0};
  std::mutex failuresLock;
  std::vector<std::string> failures;
  auto worker = [&](int id) {
    // The atomic post-increment hands each index to exactly one thread, and a thread stops once
    // the index it draws passes the end of the list.
    for (std::size_t i = next++; i < cases.size(); i = next++) {
      const Case& c = cases[i];
      const std::string what = std::string(c.prop->name) + "=" + c.value + " on " +
                               std::to_string(static_cast<int>(c.prop->where));
      // Templates are named by case index, so each is unique, while the image is named by worker
      // id because a thread renders one case at a time and can reuse its file.
      const fs::path tpl = dir / ("case" + std::to_string(i) + ".qt3");
      const fs::path png = dir / ("case" + std::to_string(id) + ".png");
      std::ofstream(tpl) << Template(*c.prop, c.value);
      test::RunOptions opt;
      opt.timeoutSeconds = 60;
      const test::RunResult r = test::RunQpx({"render", tpl.string(), "--design", "-o", png.string()}, opt);
      std::string problem;
      // The checks run in order and only the first problem is kept, so a timeout or signal hides
      // any later finding for that case.
      if (r.timedOut) problem = "timed out";
      else if (r.signal != 0) problem = "signal " + std::to_string(r.signal);
      else if (r.exitCode != 0 && r.exitCode != 1) problem = "exit " + std::to_string(r.exitCode);
      else if (r.err.find("runtime error") != std::string::npos || r.err.find("Sanitizer") != std::string::npos)
        problem = "sanitizer report";
      else if (r.exitCode == 1 && r.err.empty()) problem = "exit 1 without a message";
      else if (!c.prop->integer && !InReportRange(std::strtold(c.value.c_str(), nullptr) * c.prop->unitsPer) &&
               r.err.find("out of range") == std::string::npos)
        problem = "absurd value taken without an error line";
      if (!problem.empty()) {
        std::lock_guard lock(failuresLock);
        // Output is cut to 2000 characters so one noisy case cannot swamp the report; the lock is
        // needed because both threads append.
        failures.push_back(what + ": " + problem + "\n" + r.Output().substr(0, 2000));
      }
    }
  };
  std::thread a(worker, 0), b(worker, 1);
  a.join();
  b.join();
  fs::remove_all(dir);
  for (const std::string& f : failures) ADD_FAILURE() << f;
  // Each failure is already reported above; this line adds the total, for example "3 of 72 cases
  // failed".
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases.size() << " cases failed";
}

// An absurd value in a template is refused with an error line naming the object and the
// property, and the object keeps its previous value.
TEST(HostileGeometry, LoadingRefusesAbsurdValuesWithAnErrorLine) {
  RegisterReportClasses();
  RegisterViewClasses();
  const fs::path tpl = fs::temp_directory_path() / ("qpx-hostile-load-" + std::to_string(::getpid()) + ".qt3");
  std::ofstream(tpl) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TqpxReport>\n"
                        "  <TqpxReportPage Name=\"Page1\" PaperWidth=\"1e308\">\n"
                        "    <TqpxMasterData Name=\"MasterData1\" Height=\"1e300\" Top=\"20\">\n"
                        "      <TqpxMemoView Name=\"Memo1\" Width=\"-1e300\" GapY=\"-1e20\" Frame.Width=\"2147483647\"/>\n"
                        "    </TqpxMasterData>\n  </TqpxReportPage>\n</TqpxReport>\n";
  TqpxReport report;
  report.LoadFromFile(tpl.string());
  fs::remove(tpl);
  std::string all;
  for (const std::string& e : report.Errors()) all += e + "\n";
  // The error text must name the page property, the band and memo properties prefixed by their
  // object names, and quote the refused frame width.
  for (const char* where : {"PaperWidth", "MasterData1.Height", "Memo1.Width", "Memo1.GapY", "Frame.Width: '2147483647'"})
    EXPECT_NE(all.find(where), std::string::npos) << where << " missing in:\n" << all;
  auto* memo = dynamic_cast<TqpxMemoView*>(report.FindObject("Memo1"));
  ASSERT_NE(memo, nullptr);
  // Both refused values leave the memo at 1, the value it held before loading.
  EXPECT_EQ(memo->Frame().GetWidth(), 1);
  EXPECT_EQ(memo->GetGapY(), 1);
  auto* band = dynamic_cast<TqpxBand*>(report.FindObject("MasterData1"));
  ASSERT_NE(band, nullptr);
  // Only an upper bound is checked for the band height, which shows the refused 1e300 was not
  // taken.
  EXPECT_LT(band->GetHeight(), 1e6L);
}

// Code that computes geometry itself is clamped, never refused; drawing saturates whatever it is
// given.
TEST(HostileGeometry, ComputedValuesAreClampedAndDeviceIntegersSaturate) {
  TqpxMemoView memo;
  // Setters clamp instead of refusing: a too-large height becomes kMaxReportUnits, negative
  // infinity becomes its negative, and NaN becomes 0.
  memo.SetHeight(1e300L);
  EXPECT_EQ(memo.GetHeight(), kMaxReportUnits);
  memo.SetLeft(-std::numeric_limits<long double>::infinity());
  EXPECT_EQ(memo.GetLeft(), -kMaxReportUnits);
  memo.SetTop(std::nanl(""));
  EXPECT_EQ(memo.GetTop(), 0);
  // ToDeviceInt saturates at plus or minus kDeviceLimit, maps NaN to 0 and rounds ties to the even
  // integer, so 2.5 gives 2 and -3.5 gives -4.
  EXPECT_EQ(ToDeviceInt(1e300L), kDeviceLimit);
  EXPECT_EQ(ToDeviceInt(-1e300L), -kDeviceLimit);
  EXPECT_EQ(ToDeviceInt(std::nanl("")), 0);
  EXPECT_EQ(ToDeviceInt(2.5L), 2);
  EXPECT_EQ(ToDeviceInt(-3.5L), -4);
  // A scale as absurd as the geometry still gives device rectangles inside the limits.
  RecordingCanvas c;
  memo.SetBounds(10, 10, 100, 50);
  memo.Frame().SetTyp({ftLeft, ftRight, ftTop, ftBottom});
  memo.Frame().SetWidth(1e7L);
  // A huge frame width and extreme draw arguments must still leave the computed X and Y1 within
  // the device limit.
  memo.Draw(c, 1e30L, 1e30L, -1e30L, 1e30L);
  EXPECT_LE(std::labs(memo.X), kDeviceLimit);
  EXPECT_LE(std::labs(memo.Y1), kDeviceLimit);
}

}  // namespace
}  // namespace qpx
