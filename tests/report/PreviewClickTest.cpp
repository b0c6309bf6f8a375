// Clicks and pointer events on objects of a previewed report: the object's own reaction, its script
// procedure with the arguments coming back, and the host's events.
#include <gtest/gtest.h>

#include "core/report/Report.h"
#include "core/views/View.h"
#include "script/interp/Script.h"
#include "script/parser/Languages.h"

namespace qpx {
namespace {

// Counts the clicks that reach the object itself.
class ClickBox : public TqpxReportComponent {
public:
  // Each counter goes up only when the report passes the click on to the object's own DoClick. The
  // second test expects clicks to stay 0 once the editable flags are cleared.
  int clicks = 0, doubles = 0;

protected:
  void DoClick(bool isDouble, TqpxInteractiveEventsParams&) override { ++(isDouble ? doubles : clicks); }
};

// Script globals record what each procedure received. The parameter lists differ on purpose:
// BrokenHandlers binds ShapeEnter, whose list does not fit a click, to a click event. The main
// block sets Clicks, Doubles, Entered and Printed to zero.
const char* kScript =
    "var Clicks, Doubles, LastButton, LastShift, Entered, UpX, UpY, Printed: Integer;\n"
    "procedure BeforePrint(Sender: TObject);\n"
    "begin Printed := Printed + 1; end;\n"
    "procedure BoxClick(Sender: TObject; Button, Shift: Integer; var Modified: Boolean);\n"
    "begin Clicks := Clicks + 1; LastButton := Button; LastShift := Shift; Modified := True; end;\n"
    "procedure BoxDblClick(Sender: TObject; Button, Shift: Integer; var Modified: Boolean);\n"
    "begin Doubles := Doubles + 1; end;\n"
    "procedure ShapeEnter(Sender: TObject; var Refresh: Boolean);\n"
    "begin Entered := Entered + 1; Refresh := True; end;\n"
    "procedure ShapeUp(Sender: TObject; X, Y, Button, Shift: Integer; var Modified: Boolean);\n"
    "begin UpX := X; UpY := Y; Modified := Button = 2; end;\n"
    "begin Clicks := 0; Doubles := 0; Entered := 0; Printed := 0; end.";

class PreviewClickTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterReportClasses();
    script::RegisterStandardLanguages();
    // Silent mode puts handler failures into report.Errors() instead of throwing them.
    // BrokenHandlers switches to simReThrow to see the throw.
    report.EngineOptions().NewSilentMode = simSilent;
    box = TqpxComponent::Create<ClickBox>(&report);
    box->SetName("Box");
    // Without ferAllowInPreview the object's own DoClick is skipped, but its script procedure
    // still runs.
    box->SetEditable(TqpxEditableFlags{ferAllowInPreview});
    shape = TqpxComponent::Create<TqpxShapeView>(&report);
    shape->SetName("Shape");
    TqsScript& prog = report.ReportScript().Script();
    prog.SyntaxType = "PascalScript";
    prog.AddRTTI();
    prog.Lines = kScript;
    // Run executes the main block, so the counters start at zero. On failure the message gives the
    // error position and text.
    ASSERT_TRUE(prog.Run()) << prog.ErrorPos << ": " << prog.ErrorMsg;
  }
  // Reads one of the globals declared in kScript, after the procedures have run.
  std::int32_t Var(const char* name) { return report.ReportScript().Script().GetVariable(name).ToInt32(); }

  TqpxReport report;
  ClickBox* box = nullptr;
  TqpxShapeView* shape = nullptr;
};

TEST_F(PreviewClickTest, ClickRunsTheObjectItsProcedureAndTheHost) {
  box->OnPreviewClick = "BoxClick";
  box->OnPreviewDblClick = "BoxDblClick";
  std::vector<std::string> host;
  report.OnClickObject = [&](TqpxComponent* obj, TqpxMouseButton b, TqpxShiftState, bool& modified) {
    host.push_back("click " + obj->GetName() + " " + std::to_string(b) + (modified ? " modified" : ""));
  };
  report.OnDblClickObject = [&](TqpxComponent* obj, TqpxMouseButton, TqpxShiftState, bool& modified) {
    host.push_back("double " + obj->GetName() + (modified ? " modified" : ""));
  };

  bool modified = false;
  // Right button with Shift+Ctrl: BoxClick stores the button as 1 and the shift set's mask. It
  // also sets its var Modified, which comes back in modified.
  report.DoPreviewClick(box, mbRight, TqpxShiftState{ssShift, ssCtrl}, modified, false);
  EXPECT_EQ(box->clicks, 1);
  EXPECT_EQ(Var("Clicks"), 1);
  EXPECT_EQ(Var("LastButton"), 1);
  EXPECT_EQ(Var("LastShift"), static_cast<std::int32_t>(TqpxShiftState{ssShift, ssCtrl}.Mask()));
  EXPECT_TRUE(modified);  // set by the procedure's var parameter

  modified = false;
  // A double click runs only the DblClick procedure, so Clicks stays 1. BoxDblClick leaves
  // Modified alone, so modified stays false.
  report.DoPreviewClick(box, mbLeft, {}, modified, true);
  EXPECT_EQ(box->doubles, 1);
  EXPECT_EQ(Var("Doubles"), 1);
  EXPECT_EQ(Var("Clicks"), 1);
  EXPECT_FALSE(modified);
  // The host saw "modified" on the single click, so the script procedure ran before the host
  // handler. The 1 is mbRight printed by std::to_string.
  EXPECT_EQ(host, (std::vector<std::string>{"click Box 1 modified", "double Box"}));
  EXPECT_TRUE(report.Errors().empty());
}

TEST_F(PreviewClickTest, ObjectsNotEditableInThePreviewIgnoreTheClickButTheScriptStillRuns) {
  box->SetEditable({});
  box->OnPreviewClick = "BoxClick";
  bool modified = false;
  // The flags are empty, so the object's DoClick is skipped, yet BoxClick still counts the click.
  report.DoPreviewClick(box, mbLeft, {}, modified, false);
  EXPECT_EQ(box->clicks, 0);
  EXPECT_EQ(Var("Clicks"), 1);
}

TEST_F(PreviewClickTest, BrokenHandlersAreReportedNotThrown) {
  int hostCalls = 0;
  report.OnClickObject = [&](TqpxComponent*, TqpxMouseButton, TqpxShiftState, bool&) { ++hostCalls; };
  struct Case {
    const char* handler;
    const char* error;  // "" when nothing may be reported
  };
  const Case cases[] = {
      {"", ""},                                    // no handler: nothing to run
      {"NoSuchProc", "Box.OnPreviewClick"},        // not in the script
      {"ShapeEnter", "Box.OnPreviewClick"},        // wrong parameter list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    report.ClearErrors();
    box->OnPreviewClick = c.handler;
    bool modified = false;
    // Under simSilent no case may throw. An empty name does nothing, and a missing or mismatched
    // procedure becomes one error naming the event property.
    EXPECT_NO_THROW(report.DoPreviewClick(box, mbLeft, {}, modified, false));
    if (*c.error) {
      ASSERT_EQ(report.Errors().size(), 1u);
      EXPECT_NE(report.Errors()[0].find(c.error), std::string::npos) << report.Errors()[0];
    } else {
      EXPECT_TRUE(report.Errors().empty());
    }
  }
  // The host handler ran in all three cases, even when the script side failed. BoxClick itself
  // never ran.
  EXPECT_EQ(hostCalls, 3);
  EXPECT_EQ(Var("Clicks"), 0);
  // With simReThrow the error reaches the caller.
  report.EngineOptions().NewSilentMode = simReThrow;
  box->OnPreviewClick = "NoSuchProc";
  bool modified = false;
  EXPECT_THROW(report.DoPreviewClick(box, mbLeft, {}, modified, false), EReportError);
}

TEST_F(PreviewClickTest, PointerEventsReachScriptAndHost) {
  shape->OnMouseEnter = "ShapeEnter";
  shape->OnMouseUp = "ShapeUp";
  std::vector<std::string> host;
  report.OnMouseEnter = [&](TqpxComponent* obj) { host.push_back("enter " + obj->GetName()); };
  report.OnMouseLeave = [&](TqpxComponent* obj) { host.push_back("leave " + obj->GetName()); };
  report.OnMouseUp = [&](TqpxComponent* obj, long double x, long double, TqpxMouseButton, TqpxShiftState, bool&) {
    host.push_back("up " + obj->GetName() + " " + std::to_string(static_cast<int>(x)));
  };
  shape->SetEditable(TqpxEditableFlags{ferAllowInPreview});
  TqpxInteractiveEventsParams params;
  params.EventSender = esPreview;
  // Entering marks the view as hovered. ShapeEnter sets its var Refresh, which comes back in
  // params.Refresh.
  report.DoMouseEnter(shape, nullptr, params);
  EXPECT_TRUE(shape->MouseInView());
  EXPECT_TRUE(params.Refresh);
  EXPECT_EQ(Var("Entered"), 1);

  // ShapeUp receives integer coordinates and sets Modified only for Button = 2, so mbMiddle must
  // arrive as 2. The host handler truncates x itself.
  report.DoMouseUp(shape, 12.5L, 7.4L, mbMiddle, {}, params);
  EXPECT_EQ(Var("UpX"), 12);  // halves to even
  EXPECT_EQ(Var("UpY"), 7);
  EXPECT_TRUE(params.Modified);

  // Refresh is cleared first, so the check below shows that leaving, which has no procedure, does
  // not set it.
  params.Refresh = false;
  report.DoMouseLeave(shape, 500, 500, nullptr, params);  // no script procedure for leaving
  EXPECT_FALSE(shape->MouseInView());
  EXPECT_FALSE(params.Refresh);
  EXPECT_EQ(host, (std::vector<std::string>{"enter Shape", "up Shape 12", "leave Shape"}));
  EXPECT_TRUE(report.Errors().empty());
}

TEST_F(PreviewClickTest, PrintEventsRunOnlyWhileBuildingUnlessAsked) {
  box->TqpxReportComponent::OnBeforePrint = "BeforePrint";
  std::vector<std::string> host;
  report.OnBeforePrint = [&](TqpxReportComponent* obj) { host.push_back("before " + obj->GetName()); };
  // Outside a build only the host hears of it.
  report.DoBeforePrint(box);
  EXPECT_EQ(Var("Printed"), 0);
  // Passing true runs the named procedure even outside a build. Unlike DoBeforePrint it does not
  // reach the host, whose list keeps one entry.
  report.DoNotifyEvent(box, "BeforePrint", true);
  EXPECT_EQ(Var("Printed"), 1);
  std::vector<Value> args{Value::FromObject(box)};
  // Calls the procedure with the given argument list, here the box as Sender.
  report.DoParamEvent("BeforePrint", args, true);
  EXPECT_EQ(Var("Printed"), 2);
  EXPECT_EQ(host, (std::vector<std::string>{"before Box"}));
  // A procedure the script does not have is an error for the caller.
  EXPECT_THROW(report.DoNotifyEvent(box, "Missing", true), std::exception);
  report.DoNotifyEvent(box, "", true);  // no procedure named: nothing to do
  EXPECT_EQ(Var("Printed"), 2);
}

}  // namespace
}  // namespace qpx
