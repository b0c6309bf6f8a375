/*
 * Writes report pages as CSV. Start checks its settings, opens the output and creates a
 * TqpxIEMatrix configured for plain text. For each page, StartPage clears the grid, ExportObject
 * adds the visible views, and FinishPage lays them out and writes one record per occupied grid
 * row. Fields go through FormatValue for cleaning and quoting and then through Encode, which
 * converts them from UTF-8 with iconv. Write collects bytes in buffer_, and Finish flushes them
 * and closes the output.
 */
#include "export/csv/CSVExport.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/View.h"
#include "export/base/ExportMatrix.h"
#include "meta/ClassInfo.h"
#include "platform/Texts.h"

namespace qpx {

namespace {

// Bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead) {
  // Continuation bytes and invalid leads fall through to 1, so a broken sequence advances one byte
  // at a time.
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

class Converter {
public:
  // The conversion is always from UTF-8; a code page iconv cannot open throws here.
  explicit Converter(const char* to) : cd_(iconv_open(to, "UTF-8")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw Exception("SCodePage", std::string("The code page ") + to + " is not available");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::string Convert(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    std::size_t pos = 0;
    char buf[64];
    while (pos < in.size()) {
      // One character at a time, so that one the code page lacks becomes "?" and nothing else.
      const std::size_t len = std::min(SequenceLength(static_cast<unsigned char>(in[pos])), in.size() - pos);
      char* src = const_cast<char*>(in.data() + pos);
      std::size_t srcLeft = len;
      char* dst = buf;
      std::size_t dstLeft = sizeof buf;
      // The state is reset before each character, so one failed character leaves nothing behind
      // for the next.
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      // A failure or unconsumed input yields a single "?" for the whole sequence, however many
      // bytes it had.
      if (r == static_cast<std::size_t>(-1) || srcLeft != 0) out += '?';
      else out.append(buf, dst);
      pos += len;
    }
    return out;
  }

private:
  iconv_t cd_;
};

// strtod must consume the whole text, and the character check then rules out forms such as hex and
// infinity. "-12.5" is plain; "-A1" and "=1" are not.
bool IsPlainNumber(const std::string& v) {
  if (v.empty()) return false;
  char* end = nullptr;
  errno = 0;
  std::strtod(v.c_str(), &end);
  if (end != v.c_str() + v.size()) return false;
  // Only digits, one sign, point, and an exponent: "-inf" or "0x1p3" are not plain numbers.
  return std::all_of(v.begin(), v.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
  });
}

}  // namespace

TqpxCSVExport::TqpxCSVExport() {
  SetDefaultExt(Tr("8852", ".csv"));
  SetFilterDesc(Tr("8851", "CSV file (*.csv)|*.csv"));
}

TqpxCSVExport::~TqpxCSVExport() = default;

std::string TqpxCSVExport::GetDescription() const { return Tr("CSVExport", "CSV file"); }

std::string TqpxCSVExport::Encode(const std::string& utf8) const {
  // OEM output wins over the UTF8 flag; with neither flag set, the output is CP1252. A new
  // converter is opened on every call.
  if (oemCodepage_) return Converter("CP437").Convert(utf8);
  if (utf8_) return utf8;
  return Converter("CP1252").Convert(utf8);
}

std::string TqpxCSVExport::FormatValue(const std::string& text) const {
  std::string v = text;
  // Only one trailing CR LF is dropped.
  if (v.size() >= 2 && v.compare(v.size() - 2, 2, "\r\n") == 0) v.resize(v.size() - 2);
  if (noSysSymbols_) {
    // A line break becomes one blank, so that the words on either side stay apart.
    std::string clean;
    clean.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(v[i]);
      // The CR of a CR LF pair is skipped and the LF becomes one blank; other bytes below 32, tab
      // included, are dropped.
      if (c == '\r' && i + 1 < v.size() && v[i + 1] == '\n') continue;
      if (c == '\r' || c == '\n') clean += ' ';
      else if (c >= 32) clean += static_cast<char>(c);
    }
    v.swap(clean);
  }
  if (v.empty()) return v;
  bool quote = forcedQuotes_;
  // "=SUM(A1)" becomes "'=SUM(A1)" and is quoted, while "-5" stays as it is because it is a plain
  // number.
  if (formulaGuard_) {
    const char c = v[0];
    if ((c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r') && !IsPlainNumber(v)) {
      v.insert(v.begin(), '\'');
      quote = true;
    }
  }
  if (!quote) {
    // The first separator character is tested too, so a multi-character separator still forces
    // quotes when only its start appears.
    quote = v.find('"') != std::string::npos ||
            (!separator_.empty() && (v.find(separator_) != std::string::npos || v.find(separator_[0]) != std::string::npos));
    for (char c : v)
      if (static_cast<unsigned char>(c) < 32) quote = true;
  }
  if (!quote) return v;
  // Embedded quotes are doubled: a"b becomes "a""b".
  std::string q = "\"";
  for (char c : v) {
    if (c == '"') q += '"';
    q += c;
  }
  q += '"';
  return q;
}

void TqpxCSVExport::Write(const std::string& bytes) {
  buffer_ += bytes;
  // Bytes are written out in 64 KiB chunks; whatever is left is written by Finish.
  if (buffer_.size() >= (1u << 16)) {
    Output()->Write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
}

bool TqpxCSVExport::Start() {
  if (GetFileName().empty() && !GetStream()) return FailStart("CSV export: no file name was given");
  if (separator_.empty()) return FailStart("CSV export: the separator is empty");
  // Fails here, before any output exists, when the code page cannot be had.
  (void)Encode("");
  TqpxReport* report = GetReport();
  matrix_ = std::make_unique<TqpxIEMatrix>(GetUseFileCache(),
                                           report ? report->EngineOptions().TempDir : std::string());
  TqpxIEMatrix& m = *matrix_;
  m.Background = false;
  m.BackgroundImage = false;
  m.Printable = GetExportNotPrintable();
  m.RichText = true;
  m.PlainRich = true;
  m.AreaFill = false;
  m.CropAreaFill = true;
  m.Inaccuracy = 0.5;
  m.DeleteHTMLTags = true;
  m.Images = false;
  // Values are whole texts: wrapped lines would lose the blank at every break.
  m.WrapText = false;
  m.UnwrappedText = true;
  m.ShowProgress = false;
  m.FramesOptimization = true;
  m.Report = report;
  buffer_.clear();
  if (!OpenOutput()) return FailStart("CSV export: cannot open \"" + GetFileName() + "\"");
  // The mark is written only for UTF-8 output, never together with the OEM code page.
  if (writeBOM_ && utf8_ && !oemCodepage_) Write("\xEF\xBB\xBF");
  return true;
}

void TqpxCSVExport::StartPage(TqpxReportPage*, int) {
  if (matrix_) matrix_->Clear();
}

void TqpxCSVExport::ExportObject(TqpxComponent* obj) {
  auto* view = dynamic_cast<TqpxView*>(obj);
  if (!view || !matrix_) return;
  if (view->GetVisibility().Contains(vsExport)) matrix_->AddObject(obj);
}

// Fields are the distinct starting columns of existing objects, so every record on the page has
// the same number of fields. A grid row with no occupied cell still gets a CR LF and so becomes an
// empty line. The last grid row is never written.
void TqpxCSVExport::FinishPage(TqpxReportPage*, int) {
  if (!matrix_) return;
  TqpxIEMatrix& m = *matrix_;
  m.Prepare();
  for (const auto& w : m.Warnings()) AddWarning(w);
  m.ClearWarnings();
  // The page's fields: the columns where some object of the grid starts.
  std::set<int> starts;
  for (int id = 0; id < m.GetObjectsCount(); ++id) {
    int x, y, dx, dy;
    if (m.IsExist(id) && m.GetObjectPos(id, x, y, dx, dy)) starts.insert(x);
  }
  const std::vector<int> columns(starts.begin(), starts.end());
  // The separator is converted like the values, so it matches the output encoding.
  const std::string sep = Encode(separator_);
  for (int y = 0; y + 1 < m.Height(); ++y) {
    bool any = false;
    for (int x = 0; x < m.Width() && !any; ++x) any = m.GetCell(x, y) >= 0;
    if (any) {
      std::string line;
      bool allEmpty = true;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        // The separator goes in before every field after the first, even an empty one.
        if (i) line += sep;
        const int id = m.GetCell(columns[i], y);
        if (id < 0) continue;
        int ox, oy, dx, dy;
        m.GetObjectPos(id, ox, oy, dx, dy);
        TqpxIEMObject* o = m.GetObjectById(id);
        // A merged object is written once, at its first cell; the other cells stay empty.
        if (!o || o->Counter != 0 || ox != columns[i] || oy != y) continue;
        // The mark of 1 keeps a merged object from being written again in a later row or column.
        o->Counter = 1;
        const std::string value = FormatValue(o->IsText ? o->Text() : std::string());
        if (!value.empty()) allEmpty = false;
        line += Encode(value);
      }
      // One empty field still needs to be seen as a field.
      if (columns.size() == 1 && allEmpty) line = "\"\"";
      Write(line);
    }
    Write("\r\n");
  }
}

// The matrix is freed first. If a write or the flush fails, the buffer is dropped, the output is
// closed with true and the error is passed on; otherwise the output is closed with false.
void TqpxCSVExport::Finish() {
  matrix_.reset();
  Stream* out = Output();
  if (!out) return;
  try {
    if (!buffer_.empty()) out->Write(buffer_.data(), buffer_.size());
    buffer_.clear();
    out->Flush();
  } catch (...) {
    buffer_.clear();
    CloseOutput(true);
    throw;
  }
  CloseOutput(false);
}

void RegisterCSVExport() {
  static std::once_flag once;
  // call_once, together with the Find check, keeps repeated calls from adding the class again. The
  // defaults below match the member initialisers.
  std::call_once(once, [] {
    RegisterExportFilters();
    ClassRegistry& r = Registry();
    if (r.Find("TqpxCSVExport")) return;
    using F = TqpxCSVExport;
    auto c = r.Add<F>("TqpxCSVExport", "TqpxBaseDialogExportFilter");
    c.Prop("Separator", PropKind::String, &F::GetSeparator, &F::SetSeparator).Default(std::string(","));
    c.Prop("OEMCodepage", PropKind::Enum, &F::GetOEMCodepage, &F::SetOEMCodepage).Default(false);
    c.Prop("UTF8", PropKind::Enum, &F::GetUTF8, &F::SetUTF8).Default(true);
    c.Prop("NoSysSymbols", PropKind::Enum, &F::GetNoSysSymbols, &F::SetNoSysSymbols).Default(true);
    c.Prop("ForcedQuotes", PropKind::Enum, &F::GetForcedQuotes, &F::SetForcedQuotes).Default(false);
    c.Prop("WriteBOM", PropKind::Enum, &F::GetWriteBOM, &F::SetWriteBOM).Default(false);
    c.Prop("FormulaGuard", PropKind::Enum, &F::GetFormulaGuard, &F::SetFormulaGuard).Default(false);
  });
}

}  // namespace qpx
