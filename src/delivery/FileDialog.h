#pragma once
// The platform's open and save dialogs as the file-dialog transport needs them, and that transport.
// The GUI layer registers a Qt implementation; tests use the scripted one.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "delivery/IOTransportFile.h"

namespace qpx {

class TqpxFileDialog {
public:
  virtual ~TqpxFileDialog() = default;
  bool Save = false;             // a save dialog, else an open dialog
  bool OverwritePrompt = false;  // a save dialog asks before overwriting
  std::string DefaultExt;        // with the point
  std::string Filter;            // "description|mask|description|mask..."
  int FilterIndex = 1;           // from 1; the chosen entry after Execute
  std::string InitialDir;
  std::string FileName;          // proposed, then chosen (a full path)
  // True when the user confirmed.
  virtual bool Execute() = 0;
};

// One entry of a dialog's filter "description|mask;mask|description|mask...": masks split at ";"
// with blanks trimmed. A description without its mask gets "*".
struct TqpxDialogFilterEntry {
  std::string description;
  std::vector<std::string> masks;
};
std::vector<TqpxDialogFilterEntry> ParseDialogFilter(const std::string& filter);

using TqpxFileDialogFactory = std::function<std::unique_ptr<TqpxFileDialog>()>;
void RegisterFileDialogFactory(TqpxFileDialogFactory factory);
std::unique_ptr<TqpxFileDialog> MakeFileDialog();

// Answers from a queue and remembers what each dialog showed.
class TqpxScriptedFileDialog : public TqpxFileDialog {
public:
  struct Answer {
    bool confirm = true;
    std::string fileName;
    int filterIndex = 1;
  };
  struct Shown {
    bool save, overwritePrompt;
    std::string defaultExt, filter, initialDir, fileName;
  };
  static void Push(Answer a);
  static std::vector<Shown> TakeShown();
  static void Reset();
  bool Execute() override;
};

class TqpxIOTransportFileDialog
    : public TqpxTransportClass<TqpxIOTransportFileDialog, TqpxIOTransportFile> {
public:
  TqpxIOTransportFileDialog();
  ~TqpxIOTransportFileDialog() override;
  std::string_view ClassName() const override { return "TqpxIOTransportFileDialog"; }
  TqpxFilterVisibility GetVisibility() override { return visibility_; }
  void SetVisibility(TqpxFilterVisibility v) override { visibility_ = v; }

  // Asks for the file; a file type of another transport hands the transfer to a clone of it.
  bool OpenFilter() override;
  Stream* GetStream(const std::string& fileName = {}) override;
  void FreeStream(Stream* stream, const std::string& fileName = {}) override;
  bool DoFilterProcessStream(Stream& stream, Object* processing) override;
  void CloseFilter() override;

  TqpxCustomIOTransport* InnerTransport() const noexcept { return inner_.get(); }

private:
  TqpxFilterVisibility visibility_ = kDefaultVisibility;
  std::unique_ptr<TqpxCustomIOTransport> inner_;
  std::unique_ptr<TqpxFileDialog> dialog_;
};

}  // namespace qpx
