/*
 * Writes a report as a PDF document and serves as the canvas's PdfResources. Start checks the
 * version, resets per-document state, picks the date and file id, and sets up encryption. Each
 * page then runs StartPage, drawing through PageCanvas or ExportObject, and FinishPage, which
 * writes the content stream and the page dictionary. Fonts, images and opacity states are shared
 * across the whole document by key, while the per-page sets decide what each page's resource
 * dictionary names. Finish writes the fonts, the page tree (object 1), the outline, the link
 * annotations, the metadata, the Info dictionary, the catalog and the trailer.
 */
#include "export/pdf/PdfDocument.h"

#include <cmath>
#include <cstdio>

#include "core/views/View.h"
#include "export/pdf/PdfFont.h"
#include "export/pdf/PdfObjects.h"
#include "platform/ColorProfile.h"
#include "platform/Crypto.h"
#include "platform/Picture.h"
#include "platform/Stream.h"

namespace qpx {

namespace {

// Cap on kept warnings; Warn drops extra ones, and Finish trims the list again because font
// writing appends to it directly.
constexpr std::size_t kMaxWarnings = 100;

// Indirect reference text with generation 0, e.g. Ref(7) gives "7 0 R".
std::string Ref(int n) { return std::to_string(n) + " 0 R"; }

}  // namespace

TqpxPDFWriter::TqpxPDFWriter(TqpxPDFProperties properties) : props_(std::move(properties)) {}

TqpxPDFWriter::~TqpxPDFWriter() = default;

void TqpxPDFWriter::Warn(std::string text) {
  if (warnings_.size() < kMaxWarnings) warnings_.push_back(std::move(text));
}

// Shifts the UTC time by the offset and formats it with gmtime_r, so the digits show local
// wall-clock time followed by the offset, e.g. an offset of -330 gives a suffix of -05'30' (330/60
// = 5, 330%60 = 30); an offset of 0 gives Z.
std::string TqpxPDFWriter::PdfDate(std::time_t utc, int offsetMinutes) {
  std::time_t local = utc + static_cast<std::time_t>(offsetMinutes) * 60;
  std::tm tm{};
  gmtime_r(&local, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "D:%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  std::string s = buf;
  if (offsetMinutes == 0) return s + "Z";
  const int a = std::abs(offsetMinutes);
  std::snprintf(buf, sizeof buf, "%c%02d'%02d'", offsetMinutes < 0 ? '-' : '+', a / 60, a % 60);
  return s + buf;
}

// Same shift as PdfDate but in ISO 8601 form for XMP, e.g. an offset of 120 gives "+02:00".
std::string TqpxPDFWriter::XmpDate(std::time_t utc, int offsetMinutes) {
  std::time_t local = utc + static_cast<std::time_t>(offsetMinutes) * 60;
  std::tm tm{};
  gmtime_r(&local, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string s = buf;
  if (offsetMinutes == 0) return s + "Z";
  const int a = std::abs(offsetMinutes);
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', a / 60, a % 60);
  return s + buf;
}

// Builds the XMP packet that PDF/A needs, with the same data as the Info dictionary; empty
// properties are left out, and one date serves as create, modify and metadata date. The packet is
// written as an uncompressed stream and its object number goes to the catalog.
int TqpxPDFWriter::WriteMetadata() {
  // Escapes the five XML special characters so property text cannot break the markup.
  auto esc = [](const std::string& v) {
    std::string out;
    for (char c : v) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out.push_back(c);
      }
    }
    return out;
  };
  const std::string date = XmpDate(created_, offset_);
  // Splits the 32-character id_ that Start guarantees into 8-4-4-4-12 groups; the same value is
  // used for both DocumentID and InstanceID.
  const std::string uuid = "uuid:" + id_.substr(0, 8) + "-" + id_.substr(8, 4) + "-" + id_.substr(12, 4) + "-" +
                           id_.substr(16, 4) + "-" + id_.substr(20, 12);
  std::string x;
  x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Quillpress\">\n";
  x += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n";
  x += "<dc:format>application/pdf</dc:format>\n";
  if (!props_.Author.empty())
    x += "<dc:creator><rdf:Seq><rdf:li>" + esc(props_.Author) + "</rdf:li></rdf:Seq></dc:creator>\n";
  if (!props_.Subject.empty())
    x += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + esc(props_.Subject) +
         "</rdf:li></rdf:Alt></dc:description>\n";
  if (!props_.Title.empty())
    x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + esc(props_.Title) + "</rdf:li></rdf:Alt></dc:title>\n";
  x += "</rdf:Description>\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
  if (!props_.Creator.empty()) x += "<xmp:CreatorTool>" + esc(props_.Creator) + "</xmp:CreatorTool>\n";
  x += "<xmp:CreateDate>" + date + "</xmp:CreateDate>\n";
  x += "<xmp:ModifyDate>" + date + "</xmp:ModifyDate>\n";
  x += "<xmp:MetadataDate>" + date + "</xmp:MetadataDate>\n";
  x += "</rdf:Description>\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n";
  if (!props_.Keywords.empty()) x += "<pdf:Keywords>" + esc(props_.Keywords) + "</pdf:Keywords>\n";
  if (!props_.Producer.empty()) x += "<pdf:Producer>" + esc(props_.Producer) + "</pdf:Producer>\n";
  x += "<pdf:PDFVersion>" + version_ + "</pdf:PDFVersion>\n";
  x += "</rdf:Description>\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">\n";
  x += "<xmpMM:DocumentID>" + uuid + "</xmpMM:DocumentID>\n";
  x += "<xmpMM:InstanceID>" + uuid + "</xmpMM:InstanceID>\n";
  x += "</rdf:Description>\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n";
  x += "<pdfaid:part>2</pdfaid:part>\n";
  x += "<pdfaid:conformance>B</pdfaid:conformance>\n";
  x += "</rdf:Description>\n";
  x += "</rdf:RDF>\n";
  x += "</x:xmpmeta>\n";
  x += "<?xpacket end=\"w\"?>";
  const int obj = w_->Reserve();
  w_->StreamObject(obj, "/Type /Metadata /Subtype /XML ", x, false);
  return obj;
}

// Embeds the sRGB ICC profile as a three-component stream, then writes an output intent that
// points to it; the catalog lists the returned object.
int TqpxPDFWriter::WriteOutputIntent() {
  const int profile = w_->Reserve();
  w_->StreamObject(profile, "/N 3 ", SrgbIccProfile(), props_.Compressed);
  const int intent = w_->Reserve();
  w_->Begin(intent);
  w_->Line("<<");
  w_->Line("/Type /OutputIntent");
  w_->Line("/S /GTS_PDFA1");
  w_->Line("/OutputCondition (sRGB IEC61966-2.1)");
  w_->Line("/OutputConditionIdentifier (sRGB IEC61966-2.1)");
  w_->Line("/Info (sRGB IEC61966-2.1)");
  w_->Line("/DestOutputProfile " + Ref(profile));
  w_->Line(">>");
  w_->End();
  return intent;
}

// Must be called before any page; it clears every document-level map, so one writer can produce
// several files in turn.
void TqpxPDFWriter::Start(Stream& out) {
  static const std::set<std::string> kVersions = {"1.4", "1.5", "1.6", "1.7"};
  if (!kVersions.count(props_.PDFVersion))
    throw Exception("errPdfVersion", "PDF version \"" + props_.PDFVersion + "\" is not one of 1.4, 1.5, 1.6, 1.7");
  w_ = std::make_unique<PdfWriter>(out);
  w_->CompressionLevel = props_.CompressionLevel;
  fonts_.clear();
  fontOrder_.clear();
  images_.clear();
  opacities_.clear();
  pageRefs_.clear();
  reportPages_.clear();
  links_.clear();
  warnings_.clear();
  // A given creation time keeps its given offset; otherwise the current time is used, with the
  // local offset from tm_gmtoff (seconds east of UTC) turned into minutes.
  if (props_.CreationTime) {
    created_ = *props_.CreationTime;
    offset_ = props_.UtcOffsetMinutes;
  } else {
    created_ = std::time(nullptr);
    std::tm tm{};
    localtime_r(&created_, &tm);
    offset_ = static_cast<int>(tm.tm_gmtoff / 60);
  }
  id_ = props_.FileId;
  // A FileId of exactly 32 characters is kept as it is; any other length is replaced by the MD5
  // hex of 16 random bytes plus the date, which is also 32 characters.
  if (id_.size() != 32) id_ = ToHex(Md5::Of(RandomBytes(16) + PdfDate(created_, offset_)));
  security_.reset();
  version_ = props_.PDFVersion;
  // PDF/A forces version 1.7 and embedded fonts, and drops any passwords with a warning, so the
  // encryption branch below never runs for it.
  if (props_.PdfA) {
    version_ = "1.7";
    props_.EmbeddedFonts = true;
    if (!props_.UserPassword.empty() || !props_.OwnerPassword.empty()) {
      Warn("PDF/A documents cannot be encrypted: the passwords are not used");
      props_.UserPassword.clear();
      props_.OwnerPassword.clear();
    }
  }
  // The hex id is packed into raw bytes, two digits per byte, for the security handler. From then
  // on every object goes through w_->Encrypt, and font embedding follows EmbedFontsIfProtected
  // instead.
  if (!props_.UserPassword.empty() || !props_.OwnerPassword.empty()) {
    std::string idBytes;
    for (std::size_t i = 0; i + 1 < id_.size(); i += 2) idBytes.push_back(static_cast<char>(std::stoi(id_.substr(i, 2), nullptr, 16)));
    security_ = std::make_unique<PdfSecurity>(props_.EncryptionMethod, props_.UserPassword, props_.OwnerPassword,
                                              props_.ProtectionFlags, idBytes);
    w_->Encrypt = [this](int object, std::string_view data) { return security_->Encrypt(object, data); };
    props_.EmbeddedFonts = props_.EmbedFontsIfProtected;
    if (security_->IsAes()) version_ = "1.7";  // AES-256 is an extension of 1.7
  }
  if (!props_.EmbeddedFonts)
    Warn("Fonts are not embedded: text is written as glyph numbers and may not show without them");
  // The header line is followed by a comment line of bytes above 127, which marks the file as
  // binary for readers and transfer tools.
  w_->Line("%PDF-" + version_);
  w_->Raw("%\xE2\xE3\xCF\xD3\r\n");
  // This is the first reservation, so it is object 1; FinishPage's "/Parent 1 0 R" and the
  // catalog's "/Pages 1 0 R" rely on that, and Finish fills it in last.
  const int tree = w_->Reserve();  // the page tree is object 1, written last
  (void)tree;
}

// Sizes are in report pixels; e.g. 794 x 1123 px gives 595.5 x 842.25 pt. An open page is finished
// first. A negative reportPage leaves the page out of reportPages_, so no link or outline item can
// target it.
void TqpxPDFWriter::StartPage(long double width, long double height, int reportPage) {
  if (!w_) throw std::logic_error("StartPage before Start");
  if (inPage_) FinishPage();
  pageWidthPt_ = static_cast<double>(width) * PdfCanvas::kPointsPerPixel;
  pageHeightPt_ = static_cast<double>(height) * PdfCanvas::kPointsPerPixel;
  canvas_ = std::make_unique<PdfCanvas>(*this, pageWidthPt_, pageHeightPt_);
  pageFonts_.clear();
  pageImages_.clear();
  pageOpacities_.clear();
  pageAnnots_.clear();
  reportPage_ = reportPage;
  inPage_ = true;
}

// Throws before the first StartPage and after FinishPage, which resets canvas_.
Canvas& TqpxPDFWriter::PageCanvas() {
  if (!canvas_) throw std::logic_error("no page started");
  return *canvas_;
}

// Draws one view on the current page and adds its link. For a non-transparent picture view whose
// source is JPEG, the canvas is given the original bytes and the decoded picture, so the image is
// embedded through JpegFor instead of as pixels. The source is cleared on both the normal path and
// the exception path, so a later draw never matches a stale pointer.
void TqpxPDFWriter::ExportObject(TqpxView& view, long double offsetX, long double offsetY) {
  PdfCanvas& canvas = static_cast<PdfCanvas&>(PageCanvas());
  std::shared_ptr<const Picture> jpegPicture;
  if (auto* pv = dynamic_cast<TqpxPictureView*>(&view); pv && !pv->PictureBytes().empty()) {
    const std::string& bytes = pv->PictureBytes();
    try {
      // Held while the view draws, so it draws this very decoding.
      std::shared_ptr<const Picture> pic = pv->GetPicture();
      if (pic && !pv->GetTransparent() &&
          SniffPictureFormat(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                           bytes.size())) == PictureFormat::Jpeg)
        jpegPicture = pic;
    } catch (const FormatError& e) {
      // A failed decode only warns; the view is still drawn below, without the JPEG source.
      Warn(view.GetName() + ": the picture cannot be decoded and is left out (" + e.what() + ")");
    }
    if (jpegPicture) canvas.SetJpegSource(jpegPicture.get(), &bytes);
  }
  try {
    view.Draw(canvas, 1, 1, offsetX, offsetY);
  } catch (...) {
    canvas.SetJpegSource(nullptr, nullptr);
    throw;
  }
  canvas.SetJpegSource(nullptr, nullptr);
  const std::string url = view.GetURL();
  if (url.empty()) return;
  // The link rectangle is in report pixels, with the same offset as the drawing.
  const double l = static_cast<double>(view.AbsLeft() + offsetX), t = static_cast<double>(view.AbsTop() + offsetY);
  const RectD rect{l, t, l + static_cast<double>(view.GetWidth()), t + static_cast<double>(view.GetHeight())};
  // "@N" is a 1-based page number and becomes reportPage N-1, e.g. "@3" links to 2. "#name" is
  // looked up through FindAnchor. Anything else is a URI.
  if (url[0] == '@') {
    int page = 0;
    try {
      page = std::stoi(url.substr(1));
    } catch (const std::exception&) {
      Warn("Link \"" + url + "\" does not name a page");
      return;
    }
    AddPageLink(rect, page - 1, 0);
  } else if (url[0] == '#') {
    const int page = FindAnchor ? FindAnchor(url.substr(1)) : -1;
    if (page >= 0) AddPageLink(rect, page, 0);  // links to anchors that do not exist give nothing
  } else {
    AddUriLink(rect, url);
  }
}

// Converts pixels to points and flips y from top-down to PDF's bottom-up. E.g. with a page height
// of 842 pt, top 100 px and bottom 200 px give y from 842-150 = 692 to 842-75 = 767.
std::string TqpxPDFWriter::Rect(const RectD& r) const {
  const double k = PdfCanvas::kPointsPerPixel;
  return pdf::Num(r.left * k) + " " + pdf::Num(pageHeightPt_ - r.bottom * k) + " " + pdf::Num(r.right * k) + " " +
         pdf::Num(pageHeightPt_ - r.top * k);
}

// Reserves the annotation object now so the page's /Annots can name it. The dictionary itself is
// written by WriteLinks in Finish, once every target page is known. Throws outside a page.
int TqpxPDFWriter::AddLink(const RectD& rect) {
  if (!inPage_) throw std::logic_error("a link outside a page");
  Link link;
  link.object = w_->Reserve();
  link.rect = Rect(rect);
  pageAnnots_.push_back(link.object);
  links_.push_back(link);
  return link.object;
}

// Bytes below 33 or above 126, including space, become %XX, e.g. space gives %20 and byte 0xC3
// gives %C3; "%" itself is copied as it is.
void TqpxPDFWriter::AddUriLink(const RectD& rect, const std::string& uri) {
  AddLink(rect);
  // Seven bits: everything else percent-encoded as UTF-8.
  std::string out;
  for (unsigned char c : uri) {
    if (c < 33 || c > 126) {
      static const char* d = "0123456789ABCDEF";
      out += '%';
      out += d[c >> 4];
      out += d[c & 15];
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  links_.back().uri = out;
}

// `top` is in pixels from the top of the target page; WriteLinks turns it into a point height.
void TqpxPDFWriter::AddPageLink(const RectD& rect, int reportPage, long double top) {
  AddLink(rect);
  links_.back().page = reportPage;
  links_.back().top = top;
}

// Runs in Finish, after all pages, so reportPages_ maps every exported report page to its object
// and height. /F 4 sets the print flag, and both border forms draw no frame.
void TqpxPDFWriter::WriteLinks() {
  for (const Link& link : links_) {
    w_->Begin(link.object);
    w_->Line("<<");
    w_->Line("/Type /Annot");
    w_->Line("/Subtype /Link");
    w_->Line("/F 4");
    w_->Line("/Rect [" + link.rect + "]");
    if (!link.uri.empty()) {
      w_->Line("/BS << /W 0 >>");
      w_->Line("/A << /URI " + w_->String(link.object, link.uri) + " /Type /Action /S /URI >>");
    } else {
      w_->Line("/Border [0 0 0]");
      auto it = reportPages_.find(link.page);
      // A page that was not exported: the link stays, without a destination.
      if (it != reportPages_.end())
        w_->Line("/Dest [" + Ref(it->second.first) + " /XYZ null " +
                 pdf::Num(it->second.second - static_cast<double>(link.top) * PdfCanvas::kPointsPerPixel) + " null]");
    }
    w_->Line(">>");
    w_->End();
  }
}

// Returns the outline root object, or 0 when no item's page was exported. Objects are reserved
// while building, so /Prev, /Next, /First and /Last can name siblings and children before those
// are written.
int TqpxPDFWriter::WriteOutline() {
  // Only items on exported pages, with their subtrees.
  struct Node {
    const TqpxPDFOutlineItem* item;
    int object = 0;
    std::vector<Node> children;
    int descendants = 0;
  };
  std::function<std::vector<Node>(const std::vector<TqpxPDFOutlineItem>&, int)> build =
      [&](const std::vector<TqpxPDFOutlineItem>& items, int depth) {
        std::vector<Node> nodes;
        // Levels below 256 are dropped, which bounds the recursion.
        if (depth > 256) return nodes;
        for (const TqpxPDFOutlineItem& it : items) {
          // An item whose page was not exported is skipped together with its whole subtree.
          if (!reportPages_.count(it.Page)) continue;
          Node n{&it, w_->Reserve(), build(it.Children, depth + 1), 0};
          // Counts every node below, e.g. one child with two grandchildren adds 1+2 = 3.
          for (const Node& c : n.children) n.descendants += 1 + c.descendants;
          nodes.push_back(std::move(n));
        }
        return nodes;
      };
  std::vector<Node> top = build(outline_, 0);
  if (top.empty()) return 0;
  const int root = w_->Reserve();
  std::function<void(const std::vector<Node>&, int)> write = [&](const std::vector<Node>& nodes, int parent) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const Node& n = nodes[i];
      // The entry exists, because build kept only items whose page is in reportPages_.
      const auto& page = reportPages_[n.item->Page];
      w_->Begin(n.object);
      w_->Line("<<");
      w_->Line("/Title " + w_->Text(n.object, n.item->Title));
      w_->Line("/Parent " + Ref(parent));
      if (i > 0) w_->Line("/Prev " + Ref(nodes[i - 1].object));
      if (i + 1 < nodes.size()) w_->Line("/Next " + Ref(nodes[i + 1].object));
      if (!n.children.empty()) {
        w_->Line("/First " + Ref(n.children.front().object));
        w_->Line("/Last " + Ref(n.children.back().object));
        w_->Line("/Count " + std::to_string(n.descendants));
      }
      // Left 0, top rounded to whole points, zoom 0; e.g. an 842 pt page and Top 100 px give
      // lrint(842-75) = 767.
      w_->Line("/Dest [" + Ref(page.first) + " /XYZ 0 " +
               std::to_string(std::lrint(page.second - static_cast<double>(n.item->Top) * PdfCanvas::kPointsPerPixel)) +
               " 0]");
      w_->Line(">>");
      w_->End();
      write(n.children, n.object);
    }
  };
  write(top, root);
  int count = 0;
  // The root /Count is the number of all kept items at every level.
  for (const Node& n : top) count += 1 + n.descendants;
  w_->Begin(root);
  w_->Line("<<");
  w_->Line("/Type /Outlines");
  w_->Line("/Count " + std::to_string(count));
  w_->Line("/First " + Ref(top.front().object));
  w_->Line("/Last " + Ref(top.back().object));
  w_->Line(">>");
  w_->End();
  return root;
}

// One TqpxPDFFont per face for the whole document, numbered from 1 in creation order, with its
// object reserved at once and written in Finish. fontOrder_ keeps that order for the resource
// lists and the writing; pageFonts_ marks use on the current page.
TqpxPDFFont& TqpxPDFWriter::FontFor(const FontFace& face) {
  auto it = fonts_.find(face);
  if (it == fonts_.end()) {
    auto font = std::make_unique<TqpxPDFFont>(face, static_cast<int>(fonts_.size()) + 1);
    font->SetReference(w_->Reserve());
    fontOrder_.push_back(font.get());
    it = fonts_.emplace(face, std::move(font)).first;
  }
  pageFonts_.insert(it->second.get());
  return *it->second;
}

// Splits RGBA pixels into an RGB stream plus, when Transparency is on and the picture has alpha, a
// gray soft mask. Identical images share one XObject through the MD5 key.
std::string TqpxPDFWriter::ImageFor(const Picture& picture) {
  const std::size_t n = static_cast<std::size_t>(picture.Width()) * static_cast<std::size_t>(picture.Height());
  std::string rgb, alpha;
  rgb.resize(n * 3);
  const bool hasAlpha = props_.Transparency && picture.HasAlpha();
  if (hasAlpha) alpha.resize(n);
  const auto& px = picture.Pixels();
  for (std::size_t i = 0; i < n; ++i) {
    rgb[3 * i] = static_cast<char>(px[4 * i]);
    rgb[3 * i + 1] = static_cast<char>(px[4 * i + 1]);
    rgb[3 * i + 2] = static_cast<char>(px[4 * i + 2]);
    if (hasAlpha) alpha[i] = static_cast<char>(px[4 * i + 3]);
  }
  if (!hasAlpha && picture.HasAlpha()) {
    // Without soft masks transparent pixels show white, as on paper.
    for (std::size_t i = 0; i < n; ++i) {
      const int a = px[4 * i + 3];
      for (int c = 0; c < 3; ++c)
        rgb[3 * i + c] = static_cast<char>((px[4 * i + c] * a + 255 * (255 - a) + 127) / 255);
    }
  }
  Md5 md5;
  // The dimensions are part of the key, so the same bytes as 2x3 and 3x2 stay distinct.
  const std::string size = std::to_string(picture.Width()) + "x" + std::to_string(picture.Height());
  md5.Update(size);
  md5.Update(rgb);
  md5.Update(alpha);
  const std::string digest = ToHex(md5.Final());
  return AddImage(digest, [&] {
    const std::string dims = "/Width " + std::to_string(picture.Width()) + "/Height " + std::to_string(picture.Height()) +
                             "/BitsPerComponent 8";
    int mask = 0;
    if (hasAlpha) {
      mask = w_->Reserve();
      w_->StreamObject(mask, "/Type/XObject/Subtype/Image/ColorSpace/DeviceGray" + dims, alpha, true);
    }
    const int obj = w_->Reserve();
    w_->StreamObject(obj,
                     "/Type/XObject/Subtype/Image/ColorSpace/DeviceRGB" + dims + (mask ? "/SMask " + Ref(mask) : ""),
                     rgb, true);
    return obj;
  });
}

// `write` runs only for a digest not seen before. Names go Im1, Im2 and so on in first-use order,
// and every use adds the name to this page's XObject resources.
std::string TqpxPDFWriter::AddImage(const std::string& digest, const std::function<int()>& write) {
  auto it = images_.find(digest);
  if (it == images_.end()) {
    const int obj = write();
    it = images_.emplace(digest, std::make_pair("Im" + std::to_string(images_.size() + 1), obj)).first;
  }
  pageImages_[it->second.first] = it->second.second;
  return it->second.first;
}

namespace {

// Components of a JPEG's frame and whether an Adobe marker says its CMYK is stored inverted.
struct JpegFrame {
  int components = 0;
  bool adobe = false;
};

// Walks the JPEG marker segments from after SOI, skipping 0xFF fill bytes. An APP14 segment
// starting "Adobe" sets `adobe`. The first SOF marker (C0 to CF, except C4, C8 and CC) gives the
// component count at i+9, after the length, precision, height and width. Scanning stops at SOS, at
// a length below 2, or at a byte that is not a marker.
JpegFrame ScanJpeg(const std::string& j) {
  JpegFrame f;
  std::size_t i = 2;
  while (i + 4 <= j.size()) {
    if (static_cast<unsigned char>(j[i]) != 0xFF) break;
    const unsigned char m = static_cast<unsigned char>(j[i + 1]);
    if (m == 0xFF) {
      ++i;
      continue;
    }
    const std::size_t len = static_cast<std::size_t>(static_cast<unsigned char>(j[i + 2]) << 8 | static_cast<unsigned char>(j[i + 3]));
    if (m == 0xEE && j.compare(i + 4, 5, "Adobe") == 0) f.adobe = true;
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      if (i + 9 < j.size()) f.components = static_cast<unsigned char>(j[i + 9]);
      break;
    }
    if (m == 0xDA || len < 2) break;
    i += 2 + len;
  }
  return f;
}

}  // namespace

// Frames with 1, 3 or 4 components are embedded byte for byte with DCTDecode; any other frame is
// decoded and goes through ImageFor. Width and height come from the caller. The "jpeg:" prefix
// keeps these keys apart from ImageFor's pixel digests.
std::string TqpxPDFWriter::JpegFor(const std::string& jpeg, int width, int height) {
  const JpegFrame frame = ScanJpeg(jpeg);
  if (frame.components != 1 && frame.components != 3 && frame.components != 4) {
    // Not a frame we can describe: the decoded pixels go in instead.
    Picture pic = DecodeJpeg(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()));
    return ImageFor(pic);
  }
  return AddImage("jpeg:" + ToHex(Md5::Of(jpeg)), [&] {
    std::string dict = "/Type/XObject/Subtype/Image/Width " + std::to_string(width) + "/Height " +
                       std::to_string(height) + "/BitsPerComponent 8/Filter/DCTDecode";
    dict += frame.components == 1 ? "/ColorSpace/DeviceGray" : frame.components == 3 ? "/ColorSpace/DeviceRGB" : "/ColorSpace/DeviceCMYK";
    // The Adobe marker means the CMYK values are stored inverted, so the Decode array flips all
    // four channels.
    if (frame.components == 4 && frame.adobe) dict += "/Decode [1 0 1 0 1 0 1 0]";
    const int obj = w_->Reserve();
    w_->StreamObject(obj, dict, jpeg, false);
    return obj;
  });
}

// Clamps to [0,1] and keys by the value printed with three decimals, so values that print alike
// share one GSn name. FinishPage writes the key as both /ca and /CA.
std::string TqpxPDFWriter::OpacityFor(double opacity) {
  const std::string key = pdf::Num(std::clamp(opacity, 0.0, 1.0), 3);
  auto it = opacities_.find(key);
  if (it == opacities_.end()) it = opacities_.emplace(key, "GS" + std::to_string(opacities_.size() + 1)).first;
  pageOpacities_.insert(key);
  return it->second;
}

// Does nothing if no page is open. Writes the content stream, then the page dictionary, and
// records the page for the page tree. The resources list only what this page used, with fonts in
// document creation order. A transparency group is added when Transparency is on and the page has
// images. Resetting canvas_ ends drawing until the next StartPage.
void TqpxPDFWriter::FinishPage() {
  if (!inPage_) return;
  inPage_ = false;
  const int contents = w_->Reserve();
  w_->StreamObject(contents, "", canvas_->TakeContent(), props_.Compressed);
  const int page = w_->Reserve();
  pageRefs_.push_back(page);
  // A later page with the same report page number replaces the earlier entry.
  if (reportPage_ >= 0) reportPages_[reportPage_] = {page, pageHeightPt_};
  w_->Begin(page);
  w_->Line("<<");
  w_->Line("/Type /Page");
  w_->Line("/MediaBox [0 0 " + pdf::Num(pageWidthPt_) + " " + pdf::Num(pageHeightPt_) + " ]");
  w_->Line("/Parent 1 0 R");
  if (props_.Transparency && !pageImages_.empty()) w_->Line("/Group << /Type /Group /S /Transparency /CS /DeviceRGB >>");
  std::string res = "/Resources << /Font << ";
  for (TqpxPDFFont* f : fontOrder_)
    if (pageFonts_.count(f)) res += "/" + f->Name() + " " + Ref(f->Reference()) + " ";
  res += ">> /XObject << ";
  for (const auto& [name, obj] : pageImages_) res += "/" + name + " " + Ref(obj) + " ";
  res += ">> ";
  if (!pageOpacities_.empty()) {
    res += "/ExtGState << ";
    for (const std::string& key : pageOpacities_) res += "/" + opacities_[key] + " << /ca " + key + " /CA " + key + " >> ";
    res += ">> ";
  }
  res += "/ProcSet [/PDF /Text /ImageC ] >>";
  w_->Line(res);
  w_->Line("/Contents " + Ref(contents));
  if (!pageAnnots_.empty()) {
    std::string annots = "/Annots [";
    for (int a : pageAnnots_) annots += Ref(a) + " ";
    w_->Line(annots + "]");
  }
  w_->Line(">>");
  w_->End();
  canvas_.reset();
}

// Empty values are written as () in ordinary files, but are left out under PDF/A, matching the XMP
// packet. Both dates use the Start time.
int TqpxPDFWriter::WriteInfo() {
  const int info = w_->Reserve();
  w_->Begin(info);
  w_->Line("<<");
  auto text = [&](const char* key, const std::string& v) {
    if (props_.PdfA && v.empty()) return;  // what the metadata does not say either
    w_->Line(std::string(key) + " " + (v.empty() ? std::string("()") : w_->Text(info, v)));
  };
  text("/Title", props_.Title);
  text("/Author", props_.Author);
  text("/Subject", props_.Subject);
  text("/Keywords", props_.Keywords);
  text("/Creator", props_.Creator);
  text("/Producer", props_.Producer);
  const std::string date = PdfDate(created_, offset_);
  w_->Line("/CreationDate " + w_->String(info, date));
  w_->Line("/ModDate " + w_->String(info, date));
  w_->Line(">>");
  w_->End();
  return info;
}

// A zero object number means that entry is absent. The page mode follows outline_ being non-empty,
// even when WriteOutline returned 0. AES adds the extension-level entry.
int TqpxPDFWriter::WriteCatalog(int outline, int metadata, int intent) {
  const int catalog = w_->Reserve();
  w_->Begin(catalog);
  w_->Line("<<");
  w_->Line("/Type /Catalog");
  w_->Line("/Version /" + version_);
  if (security_ && security_->IsAes()) w_->Line("/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >>");
  w_->Line("/Pages 1 0 R");
  w_->Line(outline_.empty() ? "/PageMode /UseNone" : "/PageMode /UseOutlines");
  if (outline > 0) w_->Line("/Outlines " + Ref(outline));
  if (metadata > 0) w_->Line("/Metadata " + Ref(metadata));
  if (intent > 0) w_->Line("/OutputIntents [ " + Ref(intent) + " ]");
  std::string prefs = "/ViewerPreferences <<";
  if (!props_.Title.empty()) prefs += " /DisplayDocTitle true";
  if (props_.HideToolbar) prefs += " /HideToolbar true";
  if (props_.HideMenubar) prefs += " /HideMenubar true";
  if (props_.HideWindowUI) prefs += " /HideWindowUI true";
  if (props_.FitWindow) prefs += " /FitWindow true";
  if (props_.CenterWindow) prefs += " /CenterWindow true";
  if (!props_.PrintScaling) prefs += " /PrintScaling /None";
  prefs += " >>";
  w_->Line(prefs);
  w_->Line(">>");
  w_->End();
  return catalog;
}

// Fonts are written once, after the last page is finished.
void TqpxPDFWriter::Finish() {
  if (!w_) throw std::logic_error("Finish before Start");
  if (inPage_) FinishPage();
  for (TqpxPDFFont* f : fontOrder_) f->Write(*w_, props_.EmbeddedFonts, props_.Compressed, props_.PdfA, warnings_);
  if (warnings_.size() > kMaxWarnings) warnings_.resize(kMaxWarnings);

  // Object 1, reserved in Start, is filled now that pageRefs_ holds every page.
  w_->Begin(1);
  w_->Line("<<");
  w_->Line("/Type /Pages");
  std::string kids = "/Kids [";
  for (int p : pageRefs_) kids += Ref(p) + " ";
  kids += "]";
  w_->Line(kids);
  w_->Line("/Count " + std::to_string(pageRefs_.size()));
  w_->Line(">>");
  w_->End();

  const int outline = WriteOutline();
  WriteLinks();
  const int metadata = props_.PdfA ? WriteMetadata() : 0;
  const int intent = props_.PdfA ? WriteOutputIntent() : 0;
  const int info = WriteInfo();
  const int catalog = WriteCatalog(outline, metadata, intent);
  int encrypt = 0;
  if (security_) {
    // The encryption dictionary itself is never encrypted.
    w_->Encrypt = nullptr;
    encrypt = w_->Reserve();
    w_->Begin(encrypt);
    w_->Line("<< " + security_->Dictionary() + " >>");
    w_->End();
  }
  // Writes the trailer with the catalog as root, the Info dictionary, the file id, and encrypt 0
  // when there is none. Resetting w_ makes StartPage and Finish throw until Start runs again.
  w_->Finish(catalog, info, id_, encrypt);
  w_.reset();
}

}  // namespace qpx
