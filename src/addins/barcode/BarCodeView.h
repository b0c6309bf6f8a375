#pragma once
// The barcode object: a report view showing its text as a linear barcode through its encoder.
#include <memory>
#include <string>

#include "addins/barcode/Barcode.h"
#include "core/views/Memo.h"
#include "core/views/View.h"
#include "platform/RecordingCanvas.h"
#include "text/DrawText.h"

namespace qpx {

class TqpxBarCodeView : public TqpxView {
public:
  // Zooms beyond this would only make objects larger than any page.
  static constexpr long double kMaxZoom = 100;

  TqpxBarCodeView();
  std::string_view ClassName() const override { return "TqpxBarCodeView"; }
  // The designer's description of the object ("obBarC").
  static std::string GetDescription();

  // BarType as stored; a value outside the enumeration is kept and reported when drawn.
  TqpxBarcodeType GetBarType() const noexcept { return barType_; }
  void SetBarType(TqpxBarcodeType v) { barType_ = v; }
  // A type the user picks in the designer: the next drawing that fails to encode puts the
  // type's sample text in place of the old one.
  void ChangeBarTypeByUser(TqpxBarcodeType v);
  const std::string& GetText() const noexcept { return text_; }
  // Stores the text; aligned objects take their new size at once.
  void SetText(const std::string& v);
  const std::string& GetExpression() const noexcept { return expression_; }
  void SetExpression(const std::string& v) { expression_ = v; }
  bool GetCalcCheckSum() const noexcept { return calcCheckSum_; }
  void SetCalcCheckSum(bool v) { calcCheckSum_ = v; }
  long double GetWideBarRatio() const noexcept { return wideBarRatio_; }
  void SetWideBarRatio(long double v) { wideBarRatio_ = v; }
  long double GetZoom() const noexcept { return zoom_; }
  void SetZoom(long double v) { zoom_ = v; }
  bool GetAutoSize() const noexcept { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }
  int GetRotation() const noexcept { return rotation_; }
  void SetRotation(int v) { rotation_ = v; }
  THAlign GetHAlign() const noexcept { return hAlign_; }
  void SetHAlign(THAlign v) { hAlign_ = v; }
  bool GetShowText() const noexcept { return showText_; }
  void SetShowText(bool v) { showText_ = v; }
  bool GetTestLine() const noexcept { return testLine_; }
  void SetTestLine(bool v) { testLine_ = v; }
  Color GetColorBar() const noexcept { return barcode_.GetColorBar(); }
  void SetColorBar(Color v) { barcode_.SetColorBar(v); }
  TqpxMemoProcessing& Processing() noexcept { return processing_; }

  TqpxBarcode& BarCode() noexcept { return barcode_; }
  // The message drawn in place of the bars by the last drawing (empty when the bars were drawn).
  const std::string& ErrorText() const noexcept { return errorText_; }
  // Sample text of a type, used after a failing type change in the designer.
  static std::string SampleText(TqpxBarcodeType t);

  void Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX, long double offsetY) override;
  void GetData() override;
  TqpxRect GetRealBounds() const override;
  // The object drawn into a recording at 96 dpi, enlarged along the bars when the text is wider.
  std::unique_ptr<RecordingCanvas> GetVectorGraphic(bool drawFill);
  // The absolute rectangle widened along the bars by the export expansion.
  TqpxRect GetExportBounds() const;

  void SaveContentToDictionary(TqpxReport& report, TqpxPostProcessor& postProcessor) override;
  bool LoadContentFromDictionary(TqpxReport& report, TqpxMacrosItem* item) override;
  void ProcessDictionary(TqpxMacrosItem& item, TqpxReport& report, TqpxPostProcessor& postProcessor) override;
  int MacroIndex = -1;

protected:
  void HandleFontChange() override;

private:
  // Copies the settings to the encoder, sizes the object and keeps the error message, if any.
  // Returns the extras (module units) before and after the bars.
  void Layout(long double& extraStart, long double& extraEnd);
  void ConfigureEncoder();
  void DrawError(Canvas& canvas);
  void DrawBearers(Canvas& canvas);
  bool Horizontal() const { return rotation_ == 0 || rotation_ == 180; }

  TqpxBarcode barcode_;
  TqpxBarcodeType barType_ = bcCode39;
  std::string text_ = "12345678";
  std::string expression_;
  bool calcCheckSum_ = false;
  long double wideBarRatio_ = 2;
  long double zoom_ = 1;
  bool autoSize_ = true;
  int rotation_ = 0;
  THAlign hAlign_ = haLeft;
  bool showText_ = true;
  bool testLine_ = false;
  TqpxMemoProcessing processing_{this};

  bool firstTryAfterTypeChange_ = false;
  bool macroLoaded_ = false;
  long exportExpansion_ = 0;
  std::string errorText_;
};

// Registers the barcode classes (after the view classes). Safe to call more than once.
void RegisterBarcodeClasses();

}  // namespace qpx
