#pragma once
// Body of the barcode fuzz target, shared with the test that replays its kept inputs. The first
// byte picks the type, the second the check sum and rotation, the rest is the text. An encoding
// either fails with a message or gives a well-formed module string; drawing never throws.
#include <cstddef>
#include <cstdint>
#include <string>

#include "addins/barcode/BarCodeView.h"
#include "platform/RecordingCanvas.h"

namespace qpx::fuzz {

// False when an invariant breaks (the target traps).
inline bool BarcodeOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return true;
  const auto type = static_cast<TqpxBarcodeType>(data[0] % (kBarcodeTypeCount + 1));  // one past: a wrong type
  const bool check = data[1] & 1;
  const int rotation = (data[1] >> 1) % 5 * 90 - ((data[1] & 0x80) ? 45 : 0);
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  TqpxBarcode b;
  try {
    b.SetTyp(type);
  } catch (const EBarcodeError&) {
    if (type >= 0 && type < kBarcodeTypeCount) return false;
  }
  b.SetChecksum(check);
  b.SetText(text);
  bool encoded = false;
  try {
    const BarcodeSymbol& s = b.Encode();
    const int m[4] = {1, 2, 3, 4};
    if (s.modules.empty()) return false;
    for (char c : s.modules)
      if (ModuleElementWidth(c, m) < 0) return false;
    // No symbol of at most 1000 characters gets longer than a few modules per input byte.
    if (b.Width() <= 0 || b.Width() > 100000) return false;
    encoded = true;
  } catch (const EBarcodeError& e) {
    if (std::string(e.what()).empty()) return false;
  }

  TqpxBarCodeView v;
  v.SetBarType(type);
  v.SetText(text);
  v.SetCalcCheckSum(check);
  v.SetRotation(rotation);
  v.SetWidth(200);
  v.SetHeight(80);
  RecordingCanvas canvas;
  v.Draw(canvas, 1, 1, 0, 0);
  // The view agrees with the encoder: bars exactly when it encoded and the settings are sound.
  const bool soundRotation = rotation % 90 == 0 && rotation >= 0 && rotation < 360;
  if (encoded && soundRotation && type < kBarcodeTypeCount && !v.ErrorText().empty()) return false;
  if (!encoded && v.ErrorText().empty()) return false;
  return true;
}

}  // namespace qpx::fuzz
