#pragma once
// The PDF document writer below the export filter: one sequential pass over pages and their
// views, in the order the filter calls it (Start, StartPage, ExportObject, FinishPage, Finish).
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "export/pdf/PdfCanvas.h"
#include "export/pdf/PdfSecurity.h"

namespace qpx {

class PdfWriter;
class Stream;
class TqpxPDFFont;
class TqpxView;

// The filter's own properties, by their names.
struct TqpxPDFProperties {
  bool Compressed = true;
  // Identity-H glyph ids mean nothing without the font program, so fonts are embedded unless
  // asked otherwise (a warning then says the text may not show).
  bool EmbeddedFonts = true;
  bool Background = false;
  bool Outline = false;  // the report's outline as bookmarks
  bool Transparency = true;
  std::string Title;
  std::string Author = "Quillpress";
  std::string Subject = "Quillpress PDF export";
  std::string Keywords;
  std::string Creator = "Quillpress";
  std::string Producer;
  bool HideToolbar = false, HideMenubar = false, HideWindowUI = false, FitWindow = false, CenterWindow = false;
  bool PrintScaling = false;
  // Either password switches encryption on: AES-256 unless RC4-128 is asked for.
  std::string UserPassword, OwnerPassword;
  TqpxPDFProtectionFlags ProtectionFlags;
  TqpxPDFEncryptionMethod EncryptionMethod = emAES256;
  bool EmbedFontsIfProtected = true;
  // PDF/A-2b: XMP metadata, an sRGB output intent, fonts embedded, no encryption.
  bool PdfA = false;
  std::string PDFVersion = "1.7";  // 1.4, 1.5, 1.6 or 1.7
  // Deterministic output for comparisons: a fixed creation time (UTC seconds) with its offset
  // from UTC in minutes, and a fixed file identifier (32 hex digits).
  std::optional<std::time_t> CreationTime;
  int UtcOffsetMinutes = 0;
  std::string FileId;
  int CompressionLevel = 6;
};

// One bookmark: its title, the report page index (0-based) and the top on that page (units).
struct TqpxPDFOutlineItem {
  std::string Title;
  int Page = 0;
  long double Top = 0;
  std::vector<TqpxPDFOutlineItem> Children;
};

class TqpxPDFWriter : public PdfResources {
public:
  explicit TqpxPDFWriter(TqpxPDFProperties properties);
  ~TqpxPDFWriter() override;

  // Writes the header to `out`, which must stay open until Finish.
  void Start(Stream& out);
  // A page of the given size in report units (1/96 inch); `reportPage` is its index in the
  // report, which links and bookmarks refer to.
  void StartPage(long double width, long double height, int reportPage = -1);
  // The canvas of the current page; views draw on it in report units.
  Canvas& PageCanvas();
  // Draws a view of the current page, whose margins put its origin at (offsetX, offsetY).
  void ExportObject(TqpxView& view, long double offsetX, long double offsetY);
  void FinishPage();
  // Bookmarks written by Finish; items whose page was not exported are left out.
  void SetOutline(std::vector<TqpxPDFOutlineItem> items) { outline_ = std::move(items); }
  // Where "#name" links go: the report page index (0-based) of an anchor, -1 when there is none.
  std::function<int(const std::string&)> FindAnchor;
  // A link over `rect` (report units of the current page): a URI, or a report page (0-based)
  // and a top on it.
  void AddUriLink(const RectD& rect, const std::string& uri);
  void AddPageLink(const RectD& rect, int reportPage, long double top);
  // Fonts, page tree, information, catalogue, cross-reference table and trailer.
  void Finish();

  const TqpxPDFProperties& Properties() const { return props_; }
  const std::vector<std::string>& Warnings() const { return warnings_; }
  int PageCount() const { return static_cast<int>(pageRefs_.size()); }

  // "D:YYYYMMDDHHmmSS" and the offset ("Z" for UTC, else +HH'mm').
  static std::string PdfDate(std::time_t utc, int offsetMinutes);
  // "YYYY-MM-DDThh:mm:ss" and the offset ("Z" for UTC, else +hh:mm).
  static std::string XmpDate(std::time_t utc, int offsetMinutes);

  // PdfResources
  TqpxPDFFont& FontFor(const FontFace& face) override;
  std::string ImageFor(const Picture& picture) override;
  std::string OpacityFor(double opacity) override;
  std::string JpegFor(const std::string& jpeg, int width, int height) override;

private:
  void Warn(std::string text);
  std::string AddImage(const std::string& digest, const std::function<int()>& write);
  int WriteInfo();
  int WriteOutline();
  void WriteLinks();
  int AddLink(const RectD& rect);
  std::string Rect(const RectD& r) const;
  int WriteCatalog(int outline, int metadata, int intent);
  int WriteMetadata();
  int WriteOutputIntent();
  std::string XmpDate() const;

  TqpxPDFProperties props_;
  std::unique_ptr<PdfWriter> w_;
  std::unique_ptr<PdfCanvas> canvas_;
  std::unique_ptr<PdfSecurity> security_;
  std::string version_;
  std::time_t created_ = 0;
  int offset_ = 0;
  std::string id_;
  // Fonts by face, in order of first use.
  std::map<FontFace, std::unique_ptr<TqpxPDFFont>> fonts_;
  std::vector<TqpxPDFFont*> fontOrder_;
  // Images by digest, with their object numbers.
  std::map<std::string, std::pair<std::string, int>> images_;
  std::map<std::string, std::string> opacities_;
  std::vector<int> pageRefs_;
  std::map<int, std::pair<int, double>> reportPages_;  // report page -> page object, height in points
  int reportPage_ = -1;
  std::vector<TqpxPDFOutlineItem> outline_;
  struct Link {
    int object = 0;
    std::string rect;
    std::string uri;
    int page = -1;
    long double top = 0;
  };
  std::vector<Link> links_;
  std::vector<int> pageAnnots_;
  // The current page's resources.
  std::set<TqpxPDFFont*> pageFonts_;
  std::map<std::string, int> pageImages_;
  std::set<std::string> pageOpacities_;
  double pageWidthPt_ = 0, pageHeightPt_ = 0;
  bool inPage_ = false;
  std::vector<std::string> warnings_;
};

}  // namespace qpx
