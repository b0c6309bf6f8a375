/*
 * Checks Clear, Assign and the silent-mode mapping on the engine, preview, report and print option
 * groups, directly on the option objects without loading a report. Each Clear test first sets
 * non-default values, then shows which fields return to their defaults and which keep what was
 * set.
 */
#include <gtest/gtest.h>

#include "core/report/Report.h"

namespace qpx {
namespace {

TEST(OptionsTest, EngineClearResetsOnlyCalculationOptions) {
  TqpxEngineOptions o;
  o.ConvertNulls = false;
  o.IgnoreDevByZero = o.IgnoreExprError = o.DoublePass = true;
  o.ZeroPrecisionValue = 0.5L;
  o.MaxMemSize = 99;
  o.TempDir = "/scratch";
  o.UseFileCache = o.EnableThreadSafe = true;
  o.UseGlobalDataSetList = o.DestroyForms = o.PrintIfEmpty = false;
  o.NewSilentMode = simReThrow;
  // Clear restores nulls, error handling, double pass and the zero precision, and leaves memory,
  // temp dir, cache, threading, data set list, form and empty-print settings and the silent mode
  // alone.
  o.Clear();
  EXPECT_TRUE(o.ConvertNulls);
  EXPECT_FALSE(o.IgnoreDevByZero || o.IgnoreExprError || o.DoublePass);
  EXPECT_EQ(o.ZeroPrecisionValue, 1e-17L);
  // The host's settings stay.
  EXPECT_EQ(o.MaxMemSize, 99);
  EXPECT_EQ(o.TempDir, "/scratch");
  EXPECT_TRUE(o.UseFileCache && o.EnableThreadSafe);
  EXPECT_FALSE(o.UseGlobalDataSetList || o.DestroyForms || o.PrintIfEmpty);
  EXPECT_EQ(o.NewSilentMode, simReThrow);
}

TEST(OptionsTest, SilentModeMapsOntoNewSilentMode) {
  TqpxEngineOptions o;
  // GetSilentMode is true only for simSilent: simReThrow also reads as false, and
  // SetSilentMode(false) picks simMessageBoxes.
  EXPECT_FALSE(o.GetSilentMode());
  o.SetSilentMode(true);
  EXPECT_EQ(o.NewSilentMode, simSilent);
  o.NewSilentMode = simReThrow;
  EXPECT_FALSE(o.GetSilentMode());
  o.SetSilentMode(false);
  EXPECT_EQ(o.NewSilentMode, simMessageBoxes);
}

TEST(OptionsTest, AssignThreadPropsCopiesOnlyHowAReportRuns) {
  TqpxEngineOptions a, b;
  a.NewSilentMode = simSilent;
  a.UseFileCache = a.EnableThreadSafe = true;
  a.DestroyForms = a.UseGlobalDataSetList = false;
  a.DoublePass = true;
  // AssignThreadProps copies silent mode, file cache, thread safety, form destruction and the
  // global data set flag but not DoublePass; Assign copies that as well.
  b.AssignThreadProps(a);
  EXPECT_EQ(b.NewSilentMode, simSilent);
  EXPECT_TRUE(b.UseFileCache && b.EnableThreadSafe);
  EXPECT_FALSE(b.DestroyForms || b.UseGlobalDataSetList);
  EXPECT_FALSE(b.DoublePass);
  b.Assign(a);
  EXPECT_TRUE(b.DoublePass);
}

TEST(OptionsTest, PreviewClearResetsTheFiveTemplateOptions) {
  TqpxPreviewOptions o;
  EXPECT_EQ(o.Buttons.Mask(), 0x28FFFu);  // pbPrint..pbExportQuick, pbCopy, pbSelection
  o.OutlineExpand = false;
  o.OutlineVisible = o.ThumbnailVisible = true;
  o.OutlineWidth = 300;
  o.PagesInCache = 5;
  o.Modal = o.Maximized = false;
  o.Zoom = 2;
  o.Buttons = TqpxPreviewButtons{pbPrint};
  // Clear restores OutlineExpand, OutlineVisible, ThumbnailVisible, OutlineWidth 120 and
  // PagesInCache 50, while Zoom and Buttons keep what was set.
  o.Clear();
  EXPECT_TRUE(o.OutlineExpand);
  EXPECT_FALSE(o.OutlineVisible || o.ThumbnailVisible);
  EXPECT_EQ(o.OutlineWidth, 120);
  EXPECT_EQ(o.PagesInCache, 50);
  EXPECT_FALSE(o.Modal || o.Maximized);
  EXPECT_EQ(o.Zoom, 2);
  EXPECT_EQ(o.Buttons, TqpxPreviewButtons{pbPrint});
}

TEST(OptionsTest, ReportOptionsClearKeepsTheDescriptionForInfoLoads) {
  for (bool info : {false, true}) {
    SCOPED_TRACE(info);
    TqpxReportOptions o;
    o.Author = "Ann";
    o.Compressed = true;
    o.ConnectionName = "db";
    o.InitString = "x";
    o.Name = "Sales";
    o.SetPassword("secret");
    o.PrevPassword = "secret";
    o.HiddenPassword = "preset";
    o.Description.SetText("A report");
    o.VersionMajor = "2";
    o.CreateDate = o.LastChange = 1;
    o.Info = info;
    // Both modes clear connection, init string, name, password and PrevPassword and keep
    // HiddenPassword. With Info set, author, compression, description, version and creation date
    // survive; without it they are cleared and LastChange is set anew.
    o.Clear();
    EXPECT_TRUE(o.ConnectionName.empty() && o.InitString.empty() && o.Name.empty());
    EXPECT_FALSE(o.HasPassword());
    EXPECT_TRUE(o.PrevPassword.empty());
    EXPECT_EQ(o.HiddenPassword, "preset");
    EXPECT_EQ(o.Author.empty(), !info);
    EXPECT_EQ(o.Compressed, info);
    EXPECT_EQ(o.Description.Empty(), !info);
    EXPECT_EQ(o.VersionMajor.empty(), !info);
    EXPECT_EQ(o.CreateDate == 1, info);
    if (!info) {
      EXPECT_GT(o.LastChange, 40000);  // now
    }
  }
}

TEST(OptionsTest, PrintOptionsDefaults) {
  TqpxPrintOptions o;
  // These defaults hold from construction, before any Clear.
  EXPECT_EQ(o.Printer, "Default");
  EXPECT_EQ(o.SplicingLine, 3);
  o.Copies = 4;
  o.Duplex = dmVertical;
  o.Clear();
  EXPECT_EQ(o.Copies, 1);
  EXPECT_EQ(o.Duplex, dmNone);
}

}  // namespace
}  // namespace qpx
