#pragma once
// A dataset over a record source (a table or query of a database), with optional field aliases.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/data/DataSet.h"
#include "core/data/RecordSource.h"

namespace qpx {

// Field aliases and the cache of visible field names.
class TqpxCustomDBDataSet : public TqpxDataSet {
public:
  TqpxCustomDBDataSet();
  std::string_view ClassName() const override { return "TqpxCustomDBDataSet"; }

  // Lines "FieldName=Alias"; a field name beginning with "-" hides the field.
  TStrings& FieldAliases() noexcept { return aliases_; }
  const TStrings& FieldAliases() const noexcept { return aliases_; }

  // The field name behind an alias (the alias itself when no line names it).
  std::string ConvertAlias(const std::string& alias) const;
  // The alias of a field name (the name itself when no line names it).
  std::string GetAlias(const std::string& field) const;

protected:
  TStrings aliases_;
};

class TqpxDBDataset : public TqpxCustomDBDataSet, private TqpxRecordSourceListener {
public:
  TqpxDBDataset();
  ~TqpxDBDataset() override;
  std::string_view ClassName() const override { return "TqpxDBDataset"; }

  // The source the dataset reads, named directly or reached through a data source: setting one
  // clears the other. Neither is owned (unless given through SetOwnedDataSet); both must outlive
  // the dataset's use of them.
  TqpxRecordSource* GetDataSet() const noexcept { return dataSet_; }
  void SetDataSet(TqpxRecordSource* source);
  void SetOwnedDataSet(std::unique_ptr<TqpxRecordSource> source);
  TqpxDataSource* GetDataSource() const noexcept { return dataSource_; }
  void SetDataSource(TqpxDataSource* dataSource);
  // The source in use: DataSet, else the data source's dataset.
  TqpxRecordSource* EffectiveSource() const noexcept { return Src(); }

  bool GetBCDToCurrency() const noexcept { return bcdToCurrency_; }
  void SetBCDToCurrency(bool value) { bcdToCurrency_ = value; }

  std::string GetDisplayText(const std::string& field) override;
  int GetDisplayWidth(const std::string& field) override;
  TqpxFieldType GetFieldType(const std::string& field) override;
  Value GetValue(const std::string& field) override;
  void Initialize() override;
  void Finalize() override;
  void Open() override;
  void Close() override;
  void First() override;
  void Next() override;
  void Prior() override;
  bool Eof() override;
  int FieldsCount() override;
  bool IsBlobField(const std::string& field) override;
  bool IsWideMemoBlobField(const std::string& field) override;
  bool IsHasMaster() override;
  int RecordCount() override;
  void AssignBlobTo(const std::string& field, Stream& target) override;
  void AssignBlobTo(const std::string& field, TStrings& target) override;
  void GetFieldList(std::vector<std::string>& list) override;

  bool Initialized() const noexcept { return initialized_; }

private:
  struct CacheEntry {
    std::string name;                   // the visible name as listed
    TqpxSourceField* field = nullptr;   // nullptr when the source has no such field
  };
  void SourceAfterOpen() override;
  void SourceBeforeClose() override;
  void SourceAfterRefresh() override;
  void SourceFieldsChanged() override;

  TqpxRecordSource* Src() const noexcept;
  void StopListening();
  void SourceReplaced();
  void EnsureOpen();
  void RefreshCache();
  void RefreshCacheIfStale();
  void ForgetBookmark();
  const CacheEntry* FindCached(const std::string& name);
  std::optional<TqpxSourceFieldDef> FindDef(const std::string& name);

  TqpxRecordSource* dataSet_ = nullptr;
  TqpxDataSource* dataSource_ = nullptr;
  std::unique_ptr<TqpxRecordSource> ownedSource_;
  bool bcdToCurrency_ = false;
  std::optional<TqpxRecordSource::Bookmark> bookmark_;
  TqpxRecordSource* bookmarkSource_ = nullptr;  // the source the bookmark belongs to
  TqpxRecordSource* listened_ = nullptr;        // the source told about this dataset
  std::map<std::string, CacheEntry> cache_;  // key: lower-case name
  bool cacheStale_ = true;
  bool listening_ = false;
};

}  // namespace qpx
