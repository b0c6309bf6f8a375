#pragma once
// Datasets: the one way reports read rows. A dataset is a cursor (First, Next, Eof) over named fields
// with a value and a display text per field, optionally limited to a range of records. Every dataset
// is entered in the process-wide dataset list while it exists, where reports find it by user name.
#include <functional>
#include <string>
#include <vector>

#include "core/data/DialogComponent.h"
#include "meta/Strings.h"
#include "meta/Value.h"
#include "platform/Stream.h"

namespace qpx {

class TqpxReport;

enum TqpxRangeBegin { rbFirst, rbCurrent };
enum TqpxRangeEnd { reLast, reCurrent, reCount };
enum TqpxFieldType { fftNumeric, fftString, fftBoolean, fftDateTime };

class TqpxDataSet : public TqpxDialogComponent {
public:
  TqpxDataSet();
  ~TqpxDataSet() override;
  std::string_view ClassName() const override { return "TqpxDataSet"; }

  // The name reports and expressions use ("Customers"). A blank name is refused with
  // "Invalid property value".
  const std::string& GetUserName() const noexcept { return userName_; }
  void SetUserName(const std::string& value);

  bool GetEnabled() const noexcept { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  TqpxRangeBegin GetRangeBegin() const noexcept { return rangeBegin_; }
  void SetRangeBegin(TqpxRangeBegin value) { rangeBegin_ = value; }
  TqpxRangeEnd GetRangeEnd() const noexcept { return rangeEnd_; }
  void SetRangeEnd(TqpxRangeEnd value) { rangeEnd_ = value; }
  int GetRangeEndCount() const noexcept { return rangeEndCount_; }
  void SetRangeEndCount(int value) { rangeEndCount_ = value; }
  // 0-based number of the current record within the run.
  int RecNo() const noexcept { return recNo_; }

  // The report running the dataset; set before Initialize (nullptr once that report is gone).
  TqpxReport* GetReportRef() const;
  void SetReportRef(TqpxReport* report);
  bool OpenDataSource = true;
  bool CloseDataSource = false;

  // Host callbacks.
  std::function<void(TqpxDataSet&, bool& eof)> OnCheckEOF;
  std::function<void(TqpxDataSet&)> OnFirst, OnNext, OnPrior, OnOpen, OnClose;

  virtual std::string GetDisplayText(const std::string& field);
  virtual int GetDisplayWidth(const std::string& field);
  virtual TqpxFieldType GetFieldType(const std::string& field);
  virtual Value GetValue(const std::string& field);
  virtual void Initialize() {}
  virtual void Finalize() {}
  virtual void Open();
  virtual void Close();
  virtual void First();
  virtual void Next();
  virtual void Prior();
  virtual bool Eof();
  virtual int FieldsCount() { return 0; }
  virtual bool IsBlobField(const std::string&) { return false; }
  virtual bool IsWideMemoBlobField(const std::string&) { return false; }
  virtual bool IsHasMaster() { return false; }
  virtual int RecordCount();
  // Copies a blob field into a stream (rewound afterwards) or a string list; nothing for a null field.
  virtual void AssignBlobTo(const std::string&, Stream&) {}
  virtual void AssignBlobTo(const std::string&, TStrings&) {}
  virtual void GetFieldList(std::vector<std::string>& list) { list.clear(); }
  bool HasField(const std::string& field);

  // The first component name a dataset receives also becomes its user name.
  void SetName(const std::string& value) override;

protected:
  // Adds "<object>: Field not found: User."name"" to the running report's errors; returns the
  // message without the object prefix.
  std::string ReportFieldNotFound(const std::string& name);

  ObjectRef reportRef_;
  bool eofFlag_ = false;
  bool initialized_ = false;
  int recNo_ = 0;

private:
  std::string userName_;
  bool enabled_ = true;
  TqpxRangeBegin rangeBegin_ = rbFirst;
  TqpxRangeEnd rangeEnd_ = reLast;
  int rangeEndCount_ = 0;
};

// Fields and values come from the host's callbacks; the host also drives the record position.
class TqpxUserDataSet : public TqpxDataSet {
public:
  TqpxUserDataSet();
  std::string_view ClassName() const override { return "TqpxUserDataSet"; }

  TStrings& Fields() noexcept { return fields_; }
  const TStrings& Fields() const noexcept { return fields_; }

  std::function<void(const std::string& name, Value& value)> OnGetValue;
  std::function<void(TqpxUserDataSet&, const std::string& name, Value& value)> OnNewGetValue;
  std::function<void(TqpxUserDataSet&, const std::string& name, Stream& target)> OnGetBlobValue;
  std::function<bool(TqpxUserDataSet&, const std::string& name)> OnIsBlobField;

  std::string GetDisplayText(const std::string& field) override;
  Value GetValue(const std::string& field) override;
  int FieldsCount() override { return fields_.Count(); }
  bool IsBlobField(const std::string& field) override;
  void AssignBlobTo(const std::string& field, Stream& target) override;
  // The host's blob as text, line by line.
  void AssignBlobTo(const std::string& field, TStrings& target) override;
  void GetFieldList(std::vector<std::string>& list) override;

private:
  TStrings fields_;
};

}  // namespace qpx
