/*
 * These are component kinds with just enough behaviour for the loader and layout code to query: a
 * class name matching its registered name, whether the object is a band, view or text object, and
 * whether it accepts children. Their property state lives in public fields or accessors that the
 * lambdas in RegisterTestClasses read and write directly. RegisterTestClasses must therefore run
 * before a template naming any of these kinds is loaded.
 */
#pragma once
// Small component kinds for the tests: a root that keeps names unique and collects load errors, a
// container, a band, and a text-like view with an alignment and a few published properties.
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/PropData.h"
#include "meta/Strings.h"

namespace qpx::test {

class TTestRoot : public TqpxReportComponent, public TqpxTemplateHost {
public:
  // Setting csAcceptsQpxComponents in the constructor lets child components be loaded beneath the
  // root.
  TTestRoot() { componentStyle_.Include(csAcceptsQpxComponents); }
  std::string_view ClassName() const override { return "TTestRoot"; }
  bool KeepsUniqueNames() const noexcept override { return true; }
  TqpxTemplateHost* AsTemplateHost() noexcept override { return this; }
  // Errors are appended, not replaced, so those from successive loads pile up in errors until a
  // test clears it.
  void AddLoadErrors(const std::vector<std::string>& e) override { errors.insert(errors.end(), e.begin(), e.end()); }
  std::vector<std::string> errors;
  // Published by this class.
  TStrings& Script() { return script_; }
  const TStrings* GetScript() const { return &script_; }
  bool GetFlag() const { return flag_; }
  void SetFlag(bool v) { flag_ = v; }

private:
  TStrings script_;
  bool flag_ = false;
};

class TTestBox : public TqpxReportComponent {
public:
  // Besides setting the style flag, the box says yes to every child in IsAcceptAsChild.
  TTestBox() { componentStyle_.Include(csAcceptsQpxComponents); }
  std::string_view ClassName() const override { return "TTestBox"; }
  bool IsAcceptAsChild(TqpxComponent*) override { return true; }
};

class TTestBand : public TqpxReportComponent {
public:
  // The band sets the style flag but keeps the inherited IsAcceptAsChild, unlike the box and the
  // memo.
  TTestBand() { componentStyle_.Include(csAcceptsQpxComponents); }
  std::string_view ClassName() const override { return "TTestBand"; }
  bool IsBand() const noexcept override { return true; }
};

// The memo sets no style flag but still accepts every child through IsAcceptAsChild.
class TTestMemoView : public TqpxReportComponent {
public:
  std::string_view ClassName() const override { return "TTestMemoView"; }
  bool IsView() const noexcept override { return true; }
  TqpxAlign GetAlign() const noexcept override { return align; }
  bool IsAcceptAsChild(TqpxComponent*) override { return true; }
  bool IsTextObject() const noexcept override { return true; }
  // The memo's text goes through the serialized-text hooks rather than through a published
  // property.
  std::string GetSerializedText() const override { return text; }
  void SetSerializedText(const std::string& t) override { text = t; }
  // A Blob bytes record is written only when blob is non-empty, so an empty blob writes nothing
  // and stays empty on load.
  void WriteExtraProperties(TqpxPropDataWriter& w) const override {
    if (!blob.empty()) w.WriteBytes("Blob", blob);
  }
  // Only a record named Blob is taken; every other extra record is ignored.
  void ReadExtraProperty(const TqpxPropDataRecord& r) override {
    if (r.name == "Blob") blob = r.bytes;
  }

  // The remaining fields are public because the property lambdas in RegisterTestClasses reach them
  // directly.
  TqpxAlign align = baNone;
  std::string text;
  std::string blob;
  std::string dataField;
  double ratio = 0;
  TqpxComponent* link = nullptr;
  Value tagValue;
};

// Registers the classes above (once).
void RegisterTestClasses();

}  // namespace qpx::test
