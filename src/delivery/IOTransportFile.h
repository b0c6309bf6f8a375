#pragma once
// The file-system transport, and the compressed-save transport built on it.
#include <string>

#include "delivery/ConfinedFiles.h"
#include "delivery/CustomIOTransport.h"

namespace qpx {

class TqpxIOTransportFile : public TqpxTransportClass<TqpxIOTransportFile, TqpxCustomIOTransport> {
public:
  ~TqpxIOTransportFile() override;
  std::string_view ClassName() const override { return "TqpxIOTransportFile"; }

  // Never offered on its own.
  TqpxFilterVisibility GetVisibility() override { return 0; }
  void SetVisibility(TqpxFilterVisibility) override {}
  std::string GetDescription() const override;

  // Writing makes the folder of the node below the base (never through a link).
  bool DoCreateNodeContainer(TqpxNode& node) override;
  // Only folders of a private temporary container are removed from disk.
  bool DoDeleteNodeContainer(TqpxNode& node) override;
  // The main file is opened where the user chose it; every other name below the base folder.
  std::unique_ptr<Stream> DoCreateStream(const std::string& fullPath, const std::string& fileName) override;
  // A private folder (0700) in the system's temporary folder becomes the base; once per instance.
  void CreateTempContainer() override;
  // Frees the streams and removes the folder with everything in it.
  void FreeTempContainer() override;
  void CloseFilter() override;

  bool TempContainerCreated() const noexcept { return tempCreated_; }

private:
  int BaseFd();
  UniqueFd baseFd_;
  FolderBelowCache folder_;  // the folder of the last stream, for the next one in it
  std::string baseFdPath_;
  bool tempCreated_ = false;
};

// Saves a template or a prepared report compressed: opening it switches the report's Compressed
// option on, and the file transport writes what the report compressed.
class TqpxSaveToCompressedFilter : public TqpxTransportClass<TqpxSaveToCompressedFilter, TqpxIOTransportFile> {
public:
  TqpxSaveToCompressedFilter();
  ~TqpxSaveToCompressedFilter() override;
  std::string_view ClassName() const override { return "TqpxSaveToCompressedFilter"; }

  TqpxFilterVisibility GetVisibility() override { return visibility_; }
  void SetVisibility(TqpxFilterVisibility v) override { visibility_ = v; }
  std::string GetDescription() const override;
  // The prepared-report text when made for the preview, else the template text (or as
  // SetIsQT3File chose).
  std::string GetFilterString() override;
  bool OpenFilter() override;
  void AssignFilter(const TqpxCustomIOTransport& source) override;

  bool GetIsQT3File() const noexcept { return isQT3File_; }
  void SetIsQT3File(bool value);

private:
  // DefaultExt := the text after "|*" of the filter string.
  void TakeDefaultExt();
  TqpxFilterVisibility visibility_ = VisibilityOf(fvDesignerFileFilter) | VisibilityOf(fvPreviewFileFilter);
  bool isQT3File_ = false;
  bool isQT3Chosen_ = false;
};

}  // namespace qpx
