/*
 * Implements the base dataset cursor and a variant driven by host callbacks. TqpxDataSet keeps the
 * record number and end flag for the range settings and calls the host's OnOpen, OnFirst, OnNext
 * and similar hooks. Subclasses move their own data first and then call these base methods. Every
 * dataset enters the shared list when built and leaves it when destroyed. TqpxUserDataSet takes
 * its field names from its Fields list, and values and blobs from callbacks.
 */
#include "core/data/DataSet.h"

#include <algorithm>

#include "core/data/DataSetList.h"
#include "core/data/DataSetUtil.h"
#include "core/report/Report.h"
#include "platform/Texts.h"

namespace qpx {

// Registration in the constructor and removal in the destructor keep the shared list limited to
// live objects.
TqpxDataSet::TqpxDataSet() { qpxDataSets().Add(this); }

TqpxDataSet::~TqpxDataSet() { qpxDataSets().Remove(this); }

void TqpxDataSet::SetUserName(const std::string& value) {
  // A name of only spaces, tabs, CR or LF counts as blank.
  if (dsutil::TrimBlanks(value).empty())
    throw Exception("SInvalidPropertyValue", Tr("SInvalidPropertyValue", "Invalid property value"));
  userName_ = value;
}

void TqpxDataSet::SetName(const std::string& value) {
  TqpxDialogComponent::SetName(value);
  // Only a still empty user name is filled, so a later rename of the component leaves the user
  // name alone.
  if (userName_.empty() && !dsutil::TrimBlanks(GetName()).empty()) userName_ = GetName();
}

TqpxReport* TqpxDataSet::GetReportRef() const { return reportRef_.As<TqpxReport>(); }

void TqpxDataSet::SetReportRef(TqpxReport* report) { reportRef_ = ObjectRef(report); }

std::string TqpxDataSet::GetDisplayText(const std::string&) { return {}; }
int TqpxDataSet::GetDisplayWidth(const std::string&) { return 10; }
TqpxFieldType TqpxDataSet::GetFieldType(const std::string&) { return fftNumeric; }
Value TqpxDataSet::GetValue(const std::string&) { return Value::Null(); }

void TqpxDataSet::Open() {
  if (OnOpen) OnOpen(*this);
}

void TqpxDataSet::Close() {
  if (OnClose) OnClose(*this);
}

void TqpxDataSet::First() {
  recNo_ = 0;
  eofFlag_ = false;
  if (OnFirst) OnFirst(*this);
}

void TqpxDataSet::Next() {
  eofFlag_ = false;
  ++recNo_;
  // With reCount and a count of 3, stepping from record 2 gives 3 >= 3. The number is held at 2,
  // the end flag is raised, and OnNext is not called.
  if (rangeEnd_ == reCount && recNo_ >= rangeEndCount_) {
    // With a count of 0, max keeps the record number at 0 instead of -1.
    recNo_ = std::max(0, rangeEndCount_ - 1);
    eofFlag_ = true;
    return;
  }
  if (OnNext) OnNext(*this);
}

void TqpxDataSet::Prior() {
  --recNo_;
  if (OnPrior) OnPrior(*this);
}

bool TqpxDataSet::Eof() {
  bool result = false;
  // Only a reCount range ends by itself here; for reLast and reCurrent the base answer is false
  // unless OnCheckEOF sets it.
  if (rangeEnd_ == reCount) result = recNo_ >= rangeEndCount_ || eofFlag_;
  if (OnCheckEOF) OnCheckEOF(*this, result);
  return result;
}

int TqpxDataSet::RecordCount() {
  // A size is known only for a range running from the first record for a fixed count; every other
  // range gives 0.
  return (rangeBegin_ == rbFirst && rangeEnd_ == reCount) ? rangeEndCount_ : 0;
}

bool TqpxDataSet::HasField(const std::string& field) {
  std::vector<std::string> list;
  GetFieldList(list);
  return std::any_of(list.begin(), list.end(), [&](const std::string& f) { return dsutil::SameText(f, field); });
}

std::string TqpxDataSet::ReportFieldNotFound(const std::string& name) {
  // The message reads, for example, Field not found: Customers."Name", with the report's current
  // object put in front only in the report's error list.
  std::string text = Tr("dbFieldNotFound", "Field not found:") + " " + userName_ + ".\"" + name + "\"";
  if (TqpxReport* report = GetReportRef()) {
    const std::string& cur = report->CurObject;
    report->AddError((cur.empty() ? std::string() : cur + ": ") + text);
  }
  return text;
}

// ---- user dataset ---------------------------------------------------------------------------------

TqpxUserDataSet::TqpxUserDataSet() = default;

Value TqpxUserDataSet::GetValue(const std::string& field) {
  Value v = Value::Null();
  // Both callbacks run in order, so OnNewGetValue sees and may replace the value OnGetValue set.
  if (OnGetValue) OnGetValue(field, v);
  if (OnNewGetValue) OnNewGetValue(*this, field, v);
  return v;
}

std::string TqpxUserDataSet::GetDisplayText(const std::string& field) {
  Value v = GetValue(field);
  // Empty, null, array and object values have no display text.
  if (v.IsEmptyOrNull() || v.IsArray() || v.IsObject()) return {};
  if (v.Kind() == ValueKind::DateTime) return FormatDateTime(v.GetDateTime());
  if (v.Kind() == ValueKind::Boolean) return v.GetBoolean() ? "True" : "False";
  return v.ToString();
}

bool TqpxUserDataSet::IsBlobField(const std::string& field) {
  return OnIsBlobField ? OnIsBlobField(*this, field) : false;
}

void TqpxUserDataSet::AssignBlobTo(const std::string& field, Stream& target) {
  if (OnGetBlobValue) OnGetBlobValue(*this, field, target);
}

void TqpxUserDataSet::AssignBlobTo(const std::string& field, TStrings& target) {
  if (!OnGetBlobValue) return;
  MemoryStream blob;
  OnGetBlobValue(*this, field, blob);
  // A host that wrote nothing has no value for the field: the list stays as it was.
  if (blob.Size() == 0) return;
  target.SetText(blob.TakeData());
}

void TqpxUserDataSet::GetFieldList(std::vector<std::string>& list) { list = fields_.Lines(); }

}  // namespace qpx
