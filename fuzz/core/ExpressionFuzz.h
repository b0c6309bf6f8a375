#pragma once
// Body of the expression fuzz target, shared with the test that replays its kept inputs. The first
// byte picks the script language, the rest is an expression evaluated on behalf of an object.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/data/DBDataSet.h"
#include "core/data/MemoryRecordSource.h"
#include "core/report/Report.h"

namespace qpx::fuzz {

class ExpressionFixture {
public:
  ExpressionFixture() {
    RegisterReportClasses();
    report_.EngineOptions().NewSilentMode = simSilent;
    using K = FieldKind;
    auto src = std::make_unique<TqpxMemoryRecordSource>(
        "items", std::vector<TqpxSourceFieldDef>{{"Name", K::String, 20}, {"Price", K::Float, 0}, {"Qty", K::Integer, 0}});
    src->AddRow({Value("Pen"), Value(2.5), Value(std::int32_t{4})});
    src->Open();
    items_.SetName("ItemsDS");
    items_.SetUserName("Items");
    items_.SetOwnedDataSet(std::move(src));
    report_.DataSets().Add(&items_);
    items_.SetReportRef(&report_);
    items_.Initialize();
    items_.First();
    report_.Variables().Set("Rate", Value(std::int32_t{3}));
    report_.Variables().Set("Label", Value(std::string("<Items.\"Name\"> + 'x'")));
  }
  ~ExpressionFixture() { report_.DataSets().Clear(); }

  // Any text gives a value or an error; the report keeps working afterwards.
  bool Evaluate(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return true;
    static const char* const kLanguages[] = {"PascalScript", "C++Script", "BasicScript", "JScript"};
    const std::string language = kLanguages[data[0] % 4];
    if (report_.ScriptLanguage != language) {
      report_.ScriptLanguage = language;
      report_.ReportScript().Clear();
    }
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    report_.CurObject = "Memo1";
    try {
      report_.Calc(text);
    } catch (const std::exception&) {
    }
    report_.ClearErrors();
    // A plain field must still resolve after whatever the text did.
    return report_.Calc("<Items.\"Qty\">").ToString() == "4";
  }

private:
  TqpxReport report_;
  TqpxDBDataset items_;
};

inline bool ExpressionOneInput(const std::uint8_t* data, std::size_t size) {
  static ExpressionFixture fixture;
  return fixture.Evaluate(data, size);
}

}  // namespace qpx::fuzz
