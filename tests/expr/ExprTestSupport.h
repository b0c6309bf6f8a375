/*
 * Builds a fresh report for each expression test: it registers the report classes, silences the
 * engine and attaches a dataset that expressions call "Items", backed by a two-row in-memory
 * source and left on its first row. Row one holds "Pen", 2.5, 4, true and a date; row two is null
 * except Qty 0, so a test calls Next to reach the nulls. Prepare loads script text and asserts
 * that preparation succeeded. Compiles reads the expression cache's compile counter, so a test can
 * tell a cached or looked-up answer from a fresh compilation.
 */
#pragma once
// A report with one in-memory dataset "Items" for expression tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/data/DBDataSet.h"
#include "core/data/MemoryRecordSource.h"
#include "core/data/Variables.h"
#include "core/report/Report.h"
#include "core/script/ExpressionCache.h"
#include "core/script/ReportScript.h"
#include "script/interp/Script.h"

namespace qpx::testing_expr {

class ExprTest : public ::testing::Test {
protected:
  // Tests that loop over cases call SetUp again, which replaces both owned objects and gives each
  // case a clean report.
  void SetUp() override {
    RegisterReportClasses();
    report_ = std::make_unique<TqpxReport>();
    report_->EngineOptions().NewSilentMode = simSilent;
    using K = FieldKind;
    auto src = std::make_unique<TqpxMemoryRecordSource>(
        "items", std::vector<TqpxSourceFieldDef>{{"Name", K::String, 20},
                                                  {"Price", K::Float, 0},
                                                  {"Qty", K::Integer, 0},
                                                  {"Paid", K::Boolean, 0},
                                                  {"Shipped", K::DateTime, 0}});
    src->AddRow({Value("Pen"), Value(2.5), Value(std::int32_t{4}), Value(true), Value(DateTime{45351})});
    src->AddRow({Value::Null(), Value::Null(), Value(std::int32_t{0}), Value::Null(), Value::Null()});
    src->Open();
    items_ = std::make_unique<TqpxDBDataset>();
    items_->SetName("ItemsDS");
    items_->SetUserName("Items");
    items_->SetOwnedDataSet(std::move(src));
    // The report receives a raw pointer while items_ keeps ownership of the dataset.
    report_->DataSets().Add(items_.get());
    items_->SetReportRef(report_.get());
    items_->Initialize();
    items_->First();
  }
  // The report goes first, while the dataset it points to still exists.
  void TearDown() override {
    report_.reset();
    items_.reset();
  }

  // Prepares the script; fails the test when preparation reports errors.
  void Prepare(const std::string& language = "PascalScript", const std::vector<std::string>& lines = {"begin", "end."}) {
    report_->ScriptLanguage = language;
    report_->ScriptText().Clear();
    for (const auto& l : lines) report_->ScriptText().Add(l);
    report_->ClearErrors();
    ASSERT_TRUE(Script().PrepareScript()) << ErrorsText();
  }

  std::string ErrorsText() const {
    std::string s;
    for (const auto& e : report_->Errors()) s += e + "\n";
    return s;
  }
  TqpxReportScript& Script() { return report_->ReportScript(); }
  std::size_t Compiles() { return Script().ExpressionCache().CompileCount(); }

  std::unique_ptr<TqpxDBDataset> items_;
  std::unique_ptr<TqpxReport> report_;
};

}  // namespace qpx::testing_expr
