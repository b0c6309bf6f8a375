// The picture view: loading (with the database header rule), placement and drawing.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/PropData.h"
#include "core/data/DataSet.h"
#include "core/report/Report.h"
#include "platform/Files.h"
#include "platform/Stream.h"
#include "core/views/View.h"
#include "platform/MemoryBudget.h"
#include "platform/Texts.h"

namespace qpx {

namespace {

// Pixels that count against the memory budget for as long as any holder keeps them.
struct ChargedPicture {
  // The label names the memory charge, and the charge lives exactly as long as the pixels beside
  // it, because callers only ever get aliasing shared_ptrs into this holder.
  explicit ChargedPicture(std::string what) : charge(std::move(what)) {}
  MemoryCharge charge;
  Picture picture;
};

// Used only in charge labels, e.g. 640 and 480 give "640 x 480".
std::string SizeText(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

}  // namespace

TqpxPictureView::TqpxPictureView() { componentStyle_.Exclude(csDefaultDiff); }

// With AutoSize on, the view takes the picture's pixel size from info_, which is known from the
// header alone, so no decode happens here; with no picture or AutoSize off, the size is left
// alone.
void TqpxPictureView::PictureChanged() {
  if (HasPicture() && GetAutoSize()) {
    SetWidth(info_.width);
    SetHeight(info_.height);
  }
}

// Resolves in order: an explicitly set picture_, then a decoded copy some holder still keeps alive
// through the weak decoded_, then a fresh decode of bytes_ charged at info_.DecodedBytes() before
// DecodePicture runs. Once every holder drops the pixels they are freed and the next call decodes
// again.
std::shared_ptr<const Picture> TqpxPictureView::GetPicture() const {
  if (picture_) return picture_;
  if (bytes_.empty()) return nullptr;
  if (auto p = decoded_.lock()) return p;
  const std::string who = GetName().empty() ? source_ : GetName();
  auto holder = std::make_shared<ChargedPicture>(who + " (picture " + SizeText(info_.width, info_.height) + ")");
  holder->charge.Resize(info_.DecodedBytes());
  std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size());
  holder->picture = DecodePicture(data, source_);
  // Aliasing pointer: callers see only the Picture, while the holder and its charge stay alive as
  // long as any copy exists.
  std::shared_ptr<const Picture> p(holder, &holder->picture);
  // Only a weak reference is cached, so the view itself never pins decoded pixels between draws.
  decoded_ = p;
  return p;
}

void TqpxPictureView::SetAutoSize(bool v) {
  SetProp(fgdAutoSize, v);
  PictureChanged();
}

// Every piece is reset together so that a stale info_ cannot resize the view or drive a later
// decode.
void TqpxPictureView::ClearPicture() {
  picture_.reset();
  bytes_.clear();
  info_ = PictureInfo{};
  source_.clear();
  decoded_.reset();
}

// The picture is kept as picture_ for GetPicture and also encoded to PNG in bytes_ for
// WriteExtraProperties; a null pic leaves the view cleared.
void TqpxPictureView::SetPicture(std::shared_ptr<const Picture> pic) {
  ClearPicture();
  picture_ = std::move(pic);
  if (picture_) {
    std::vector<std::uint8_t> png = EncodePng(*picture_);
    bytes_.assign(png.begin(), png.end());
    info_ = PictureInfo{PictureFormat::Png, picture_->Width(), picture_->Height()};
  }
  PictureChanged();
}

void TqpxPictureView::LoadPicture(std::string_view bytes, std::string_view source) {
  // Clearing first means any throw below (empty data, a failed probe) leaves the view empty rather
  // than holding the previous picture.
  ClearPicture();
  if (bytes.empty()) throw FormatError(std::string(source) + ": " + Tr("qpxPictureEmpty", "the picture data is empty"));
  std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::span<const std::uint8_t> body = StripDatabaseHeader(data);
  // Only the header now: eight huge pictures in one template cost nothing until drawn.
  const PictureInfo info = ProbePicture(body, source);
  // bytes_ holds only the body after StripDatabaseHeader, so stored templates and later decodes
  // never see the header.
  bytes_.assign(reinterpret_cast<const char*>(body.data()), body.size());
  info_ = info;
  source_ = std::string(source);
  PictureChanged();
}

// Non-throwing form for template and field data: any Exception leaves the view empty and returns
// false.
bool TqpxPictureView::LoadPictureFromStream(std::string_view bytes, std::string_view source) {
  try {
    LoadPicture(bytes, source);
    return true;
  } catch (const Exception&) {
    ClearPicture();
    return false;
  }
}

void TqpxPictureView::LoadPictureFromFile(const std::string& path) {
  std::string bytes;
  try {
    // Any FormatError from the read, including one past the 1 GiB (1 << 30) cap, is reported as a
    // too-large picture.
    bytes = ReadFileText(path, 1ull << 30);  // a regular file only: a FIFO or device would block
  } catch (const FormatError&) {
    throw FormatError(path + ": " + Tr("qpxPictureTooLarge", "the picture file is too large"));
  }
  LoadPicture(bytes, path);
}

void TqpxPictureView::WriteExtraProperties(TqpxPropDataWriter& writer) const {
  // Stores whatever bytes_ holds: the header-stripped loaded data, or the PNG encoding made by
  // SetPicture.
  if (IsPictureStored && !bytes_.empty()) writer.WriteBytes("Picture", bytes_);
}

void TqpxPictureView::ReadExtraProperty(const TqpxPropDataRecord& record) {
  // Records with another name or type are ignored, so they never clear the picture.
  if (record.name != "Picture" || record.type != TqpxPropDataRecord::Bytes) return;
  // A damaged picture in a template leaves the view empty; the template itself still loads.
  LoadPictureFromStream(record.bytes, "Picture of " + GetName());
}

void TqpxPictureView::GetData() {
  TqpxView::GetData();
  // A file link takes precedence: when it is set, the data field is never read. Bracketed parts
  // are computed by the report, e.g. "pics/[Id].png" with Id evaluating to 7 gives "pics/7.png".
  if (!fileLink_.empty()) {
    TqpxReport* report = Report();
    const std::string path = report && fileLink_.find('[') != std::string::npos ? ExpandVariables(fileLink_, *report)
                                                                               : fileLink_;
    std::error_code ec;
    // The error_code overload does not throw, so a missing path or a non-file path simply clears
    // the picture.
    if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
      try {
        LoadPictureFromFile(path);
      } catch (const Exception&) {
        ClearPicture();  // an unreadable picture prints as none
      }
    } else {
      ClearPicture();
    }
    return;
  }
  // Without a data field, the picture from the template or from SetPicture is kept as it is.
  if (!IsDataField()) return;
  TqpxDataSet* ds = GetDataSet();
  if (!ds->IsBlobField(GetDataField())) return;
  MemoryStream blob;
  ds->AssignBlobTo(GetDataField(), blob);
  LoadPictureFromStream(blob.Data(), "field " + GetDataField());
}

// Stretched with KeepAspectRatio: a 200x100 box and a 400x100 picture give kx 0.5 and ky 1, so b =
// t + 50, and centring shifts the picture by (100 - 50) / 2 = 25. Stretched without the ratio
// fills the whole box. Unstretched uses the pixel size times the scale and may extend past the
// box.
RectD TqpxPictureView::PictureRect() const {
  long double l = X, t = Y, r = X1, b = Y1;
  const long double pw = info_.width, ph = info_.height;
  if (GetStretched()) {
    if (GetKeepAspectRatio()) {
      // A zero picture dimension gives a factor of 0 instead of dividing by zero.
      const long double kx = pw == 0 ? 0 : (r - l) / pw;
      const long double ky = ph == 0 ? 0 : (b - t) / ph;
      if (kx < ky) b = t + RoundHalfEven(ph * kx);
      else r = l + RoundHalfEven(pw * ky);
      if (GetCenter()) {
        const long dx = (X1 - X - static_cast<long>(r - l)) / 2, dy = (Y1 - Y - static_cast<long>(b - t)) / 2;
        l += dx;
        r += dx;
        t += dy;
        b += dy;
      }
    }
  } else {
    const long w = RoundHalfEven(pw * ScaleX), h = RoundHalfEven(ph * ScaleY);
    if (GetCenter()) {
      // Integer division: an odd leftover puts the extra pixel on the right and bottom.
      l = X + (DX - w) / 2;
      t = Y + (DY - h) / 2;
    }
    r = l + w;
    b = t + h;
  }
  return RectD{double(l), double(t), double(r), double(b)};
}

void TqpxPictureView::Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                           long double offsetY) {
  PrepareDrawMetrics(canvas, scaleX, scaleY, offsetX, offsetY);
  if (!GetDrawAsMask()) DrawFill(canvas);
  std::shared_ptr<const Picture> pic;
  // Running out of the memory budget propagates to the caller; only format damage is swallowed.
  try {
    pic = GetPicture();
  } catch (const MemoryLimitError&) {
    throw;
  } catch (const FormatError&) {
    // Damage past the header draws as no picture, as damage found on loading does.
  }
  if (pic && !pic->Empty()) {
    // The transparent copy is made and charged again on every draw; it is never cached on the
    // view.
    if (GetTransparent()) {
      auto copy = std::make_shared<ChargedPicture>((GetName().empty() ? source_ : GetName()) + " (transparent copy)");
      copy->charge.Resize(static_cast<std::uint64_t>(pic->Pixels().size()));
      copy->picture = *pic;
      copy->picture.MakeColorTransparent(transparentColor_);
      pic = std::shared_ptr<const Picture>(copy, &copy->picture);
    }
    const PictureQuality q = IsPrinting() ? PictureQuality::Print
                             : hightQuality_ ? PictureQuality::High
                                             : PictureQuality::Default;
    canvas.Save();
    // Clipping to the view box matters for unstretched or centred pictures larger than the box.
    if (GetClip()) canvas.PushClip(RectD{double(X), double(Y), double(X1), double(Y1)});
    canvas.DrawPicture(pic, PictureRect(), q);
    if (GetClip()) canvas.PopClip();
    canvas.Restore();
  } else if (IsDesigning()) {
    // Placeholder: a small framed landscape.
    const double x = X + 1, y = Y + 2;
    canvas.Save();
    Pen pen;
    pen.color = clGray;
    pen.cap = LineCap::Flat;
    canvas.SetPen(pen);
    canvas.SetBrush(Brush{clWhite, BrushStyle::Solid});
    canvas.Rectangle(RectD{x, y, x + 16, y + 14});
    canvas.SetBrush(Brush{clGreen, BrushStyle::Solid});
    const PointD hill[] = {{x + 2, y + 12}, {x + 7, y + 5}, {x + 10, y + 9}, {x + 12, y + 7}, {x + 14, y + 12}};
    canvas.Polygon(hill);
    canvas.Restore();
  }
  // Border and design corners come last, so they lie over the picture or the placeholder.
  DrawBorder(canvas);
  DrawDesignCorners(canvas);
}

}  // namespace qpx
