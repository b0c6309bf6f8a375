#pragma once
// The report's four option groups. Each is an embedded object of the report: templates write its
// properties with the group's name as prefix ("EngineOptions.DoublePass"). Some options belong to the
// host program rather than the template; loading a template keeps the host's values of those.
#include <memory>
#include <string>
#include <string_view>

#include "core/Component.h"
#include "meta/Object.h"
#include "meta/SetOf.h"
#include "meta/Strings.h"

namespace qpx {

class TqpxReport;

enum TqpxSilentMode { simMessageBoxes, simSilent, simReThrow };

class TqpxEngineOptions : public Object {
public:
  TqpxEngineOptions() = default;
  std::string_view ClassName() const override { return "TqpxEngineOptions"; }

  // Resets the options that describe the template's calculations; the others belong to the host.
  void Clear();
  // Copies every option written in templates.
  void Assign(const TqpxEngineOptions& source);
  // Copies the options that describe how and where a report runs.
  void AssignThreadProps(const TqpxEngineOptions& source);

  bool GetSilentMode() const noexcept { return NewSilentMode == simSilent; }
  void SetSilentMode(bool value) { NewSilentMode = value ? simSilent : simMessageBoxes; }

  bool ConvertNulls = true;
  bool DestroyForms = true;
  bool DoublePass = false;
  int MaxMemSize = 10;
  bool PrintIfEmpty = true;
  bool EnableThreadSafe = false;
  TqpxSilentMode NewSilentMode = simMessageBoxes;
  std::string TempDir;
  bool UseFileCache = false;
  bool UseGlobalDataSetList = true;
  bool IgnoreDevByZero = false;
  bool IgnoreExprError = false;
  long double ZeroPrecisionValue = 1e-17L;
};

enum TqpxPreviewButton {
  pbPrint,
  pbLoad,
  pbSave,
  pbExport,
  pbZoom,
  pbFind,
  pbOutline,
  pbPageSetup,
  pbTools,
  pbEdit,
  pbNavigator,
  pbExportQuick,
  pbNoClose,
  pbNoFullScreen,
  pbNoEmail,
  pbCopy,
  pbPaste,
  pbSelection,
  pbInplaceEdit,
};
using TqpxPreviewButtons = SetOf<TqpxPreviewButton>;

enum TqpxZoomMode { zmDefault, zmWholePage, zmPageWidth, zmManyPages };

class TqpxPreviewOptions : public Object {
public:
  TqpxPreviewOptions() = default;
  std::string_view ClassName() const override { return "TqpxPreviewOptions"; }

  static TqpxPreviewButtons DefaultButtons();
  // Resets the five options that templates own (outline and thumbnails, cache size).
  void Clear();
  void Assign(const TqpxPreviewOptions& source) { *this = source; }

  bool AllowEdit = true;
  bool AllowPreviewEdit = true;
  TqpxPreviewButtons Buttons = DefaultButtons();
  bool DoubleBuffered = true;
  bool Maximized = true;
  bool MDIChild = false;
  bool Modal = true;
  bool OutlineExpand = true;
  bool OutlineVisible = false;
  int OutlineWidth = 120;
  int PagesInCache = 50;
  bool ThumbnailVisible = false;
  bool ShowCaptions = false;
  long double Zoom = 1;
  TqpxZoomMode ZoomMode = zmDefault;
  bool PictureCacheInFile = false;
  bool RTLPreview = false;
};

enum TqpxPrintMode { pmDefault, pmSplit, pmJoin, pmScale };
enum TqpxPrintPages { ppAll, ppOdd, ppEven };
enum TqpxDuplexMode { dmNone, dmVertical, dmHorizontal, dmSimplex };

class TqpxPrintOptions : public Object {
public:
  TqpxPrintOptions();
  std::string_view ClassName() const override { return "TqpxPrintOptions"; }

  void Clear();
  void Assign(const TqpxPrintOptions& source) { *this = source; }

  int Copies = 1;
  bool Collate = true;
  std::string PageNumbers;
  int PagesOnSheet = 0;
  std::string Printer;  // the "prDefault" text
  TqpxPrintMode PrintMode = pmDefault;
  int PrintOnSheet = 0;
  TqpxPrintPages PrintPages = ppAll;
  bool Reverse = false;
  bool ShowDialog = true;
  bool SwapPageSize = false;
  std::string PrnOutFileName;
  TqpxDuplexMode Duplex = dmNone;
  int SplicingLine = 3;
};

// The picture of the report options (shown by file-open dialogs). Its bytes are kept as given, so a
// template writes back exactly what it read. It is a component only so that the template format
// gives it the binary block (PropData) that extra properties are written in; it never joins a tree.
class TqpxReportPicture : public TqpxComponent {
public:
  std::string_view ClassName() const override { return "TqpxReportPicture"; }

  bool Empty() const noexcept { return bytes_.empty(); }
  // The encoded picture (PNG, JPEG, BMP or GIF).
  const std::string& Bytes() const noexcept { return bytes_; }
  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  // Keeps the picture after decoding it once; bad data throws a FormatError naming `source` and
  // leaves the previous picture in place.
  void LoadFromBytes(std::string bytes, std::string_view source = "picture");
  void LoadFromFile(const std::string& fileName);
  void Clear() override;
  void Assign(const TqpxReportPicture& source);

  void WriteExtraProperties(TqpxPropDataWriter& writer) const override;
  void ReadExtraProperty(const TqpxPropDataRecord& record) override;

private:
  std::string bytes_;
  int width_ = 0, height_ = 0;
};

class TqpxReportOptions : public Object {
public:
  explicit TqpxReportOptions(TqpxReport* report = nullptr);
  TqpxReportOptions(const TqpxReportOptions& other);
  TqpxReportOptions& operator=(const TqpxReportOptions& other);
  std::string_view ClassName() const override { return "TqpxReportOptions"; }

  TqpxReportPicture& Picture() noexcept { return *picture_; }
  const TqpxReportPicture& Picture() const noexcept { return *picture_; }
  // Sets the connection name; a non-empty name is looked up in the settings and each connection
  // string found goes to the report's OnSetConnection.
  void SetConnectionName(const std::string& value);

  // Empties the connection, init string, name and passwords; unless Info is set also the author,
  // compression, description, picture and version, and sets both dates to now.
  void Clear();
  void Assign(const TqpxReportOptions& source);

  // Checks the template's password against the preset and last confirmed ones, then asks the user.
  // False (with "Invalid password" in the report's errors) when the user cancels or is wrong; with
  // `reportErrors` the report then delivers its error list.
  bool CheckPassword(bool reportErrors = true);

  // The password: plain text when known. A template without encryption stores only a salted hash
  // of it (PasswordHash); the plain text is learnt when a check succeeds.
  const std::string& GetPassword() const noexcept { return Password; }
  void SetPassword(const std::string& value);
  // True when the report is protected by a password (plain or only its hash known).
  bool HasPassword() const noexcept { return !Password.empty() || !PasswordHash.empty(); }
  // Whether `candidate` is the report's password.
  bool PasswordMatches(const std::string& candidate) const;

  // The form of the password written to a template that is not encrypted: a salted hash (the
  // stored hash again while it still matches, so saving twice gives the same bytes).
  std::string StoredPasswordForm() const;
  // The Password attribute as a template gives it: a salted hash, or a plain text (the older shifted
  // form in a template that was not encrypted: see UnscrambleLoadedPassword).
  void LoadStoredPasswordForm(const std::string& stored);
  // After reading a template that was not encrypted: a plain text read is the older shifted form.
  void UnscrambleLoadedPassword();
  // After reading an encrypted template: the password that decrypted it is the report's password
  // when the template keeps only a hash of it (or nothing).
  void AdoptDecryptPassword(const std::string& password);

  TqpxReport* Report = nullptr;
  std::string Author;
  bool Compressed = false;
  std::string ConnectionName;
  double CreateDate = 0;
  TStrings Description;
  std::string InitString;
  std::string Name;
  double LastChange = 0;
  std::string VersionBuild, VersionMajor, VersionMinor, VersionRelease;
  std::string PrevPassword;
  std::string HiddenPassword;
  bool Info = false;

private:
  std::unique_ptr<TqpxReportPicture> picture_ = std::make_unique<TqpxReportPicture>();
  std::string Password;
  mutable std::string PasswordHash;
  // Password holds a text given through the property (a template or a script) whose hash is not
  // made yet; a template that was not encrypted gives the older shifted form here.
  mutable bool pendingPlain_ = false;
};

// Days since 1899-12-30 of the current local time.
double NowDateTime();

// The older per-character shift of a password kept in an unencrypted template.
std::string UnscramblePassword(const std::string& stored);
std::string ScramblePassword(const std::string& plain);

// "$qpx$pbkdf2-sha256$ITER$SALT$HASH" (hexadecimal salt and hash).
std::string HashPassword(const std::string& plain, const std::string& salt);
bool IsPasswordHash(const std::string& stored);
bool VerifyPasswordHash(const std::string& plain, const std::string& stored);

}  // namespace qpx
