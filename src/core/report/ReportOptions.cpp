/*
 * Holds the option groups a report carries: engine, preview and print settings, plus descriptive
 * report options with an embedded preview picture and the password logic behind them.
 * TqpxReportOptions keeps a password either as plain text in Password or as a salted PBKDF2-SHA256
 * string in PasswordHash. pendingPlain_ marks a loaded plain or scrambled value not yet turned
 * into a hash. Loading calls LoadStoredPasswordForm, then UnscrambleLoadedPassword or
 * AdoptDecryptPassword. Saving reads StoredPasswordForm, which hashes any pending plain value on
 * first use. CheckPassword tries remembered passwords before asking the user and records failures
 * on the owning report.
 */
#include "core/report/ReportOptions.h"

#include "platform/Utf8.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <span>

#include "core/report/Report.h"
#include "core/PropData.h"
#include "core/report/UserPrompts.h"
#include "platform/Crypto.h"
#include "platform/Picture.h"
#include "platform/Stream.h"
#include "platform/Texts.h"

namespace qpx {

// ---- engine options -------------------------------------------------------------------------------

void TqpxEngineOptions::Clear() {
  // Clear resets only these five fields. MaxMemSize, TempDir and the other options keep their
  // values.
  ConvertNulls = true;
  IgnoreDevByZero = false;
  IgnoreExprError = false;
  DoublePass = false;
  ZeroPrecisionValue = 1e-17L;
}

void TqpxEngineOptions::Assign(const TqpxEngineOptions& source) {
  // Neither ZeroPrecisionValue nor DestroyForms, EnableThreadSafe or UseGlobalDataSetList is
  // copied here; AssignThreadProps covers the last three. NewSilentMode and UseFileCache are
  // copied by both methods.
  ConvertNulls = source.ConvertNulls;
  DoublePass = source.DoublePass;
  MaxMemSize = source.MaxMemSize;
  PrintIfEmpty = source.PrintIfEmpty;
  NewSilentMode = source.NewSilentMode;
  TempDir = source.TempDir;
  UseFileCache = source.UseFileCache;
  IgnoreDevByZero = source.IgnoreDevByZero;
  IgnoreExprError = source.IgnoreExprError;
}

void TqpxEngineOptions::AssignThreadProps(const TqpxEngineOptions& source) {
  NewSilentMode = source.NewSilentMode;
  UseFileCache = source.UseFileCache;
  DestroyForms = source.DestroyForms;
  EnableThreadSafe = source.EnableThreadSafe;
  UseGlobalDataSetList = source.UseGlobalDataSetList;
}

// ---- preview options ------------------------------------------------------------------------------

TqpxPreviewButtons TqpxPreviewOptions::DefaultButtons() {
  TqpxPreviewButtons b;
  // The loop relies on the enum order from pbPrint to pbExportQuick. pbCopy and pbSelection are
  // included explicitly.
  for (int i = pbPrint; i <= pbExportQuick; ++i) b.Include(static_cast<TqpxPreviewButton>(i));
  b.Include(pbCopy).Include(pbSelection);
  return b;
}

void TqpxPreviewOptions::Clear() {
  // Any other preview fields keep their values.
  OutlineExpand = true;
  OutlineVisible = false;
  OutlineWidth = 120;
  PagesInCache = 50;
  ThumbnailVisible = false;
}

// ---- print options --------------------------------------------------------------------------------

TqpxPrintOptions::TqpxPrintOptions() : Printer(Tr("prDefault", "Default")) {}

// Assigning a freshly built object returns every field to its default, including the translated
// default Printer.
void TqpxPrintOptions::Clear() { *this = TqpxPrintOptions(); }

// ---- report options -------------------------------------------------------------------------------

double NowDateTime() {
  using namespace std::chrono;
  std::time_t t = system_clock::to_time_t(system_clock::now());
  std::tm local{};
  // localtime_r fills tm_gmtoff, the zone's offset east of UTC in seconds, daylight saving
  // included.
  localtime_r(&t, &local);
  // Local wall-clock seconds since 1970, then days since 1899-12-30.
  double secs = static_cast<double>(t) + static_cast<double>(local.tm_gmtoff);
  // For t = 0 in a zone with tm_gmtoff = 3600, secs is 3600 and the result is 25569 + 1/24 ≈
  // 25569.0417.
  return 25569.0 + secs / 86400.0;
}

// ---- the options' picture -------------------------------------------------------------------------

void TqpxReportPicture::LoadFromBytes(std::string bytes, std::string_view source) {
  // Empty input clears the picture instead of being decoded.
  if (bytes.empty()) {
    Clear();
    return;
  }
  auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  ::qpx::Picture decoded = DecodePicture(std::span<const std::uint8_t>(data, bytes.size()), source);
  width_ = decoded.Width();
  height_ = decoded.Height();
  bytes_ = std::move(bytes);
}

void TqpxReportPicture::LoadFromFile(const std::string& fileName) {
  std::error_code ec;
  // If the size cannot be read, the limit check is skipped and reading goes ahead.
  auto size = std::filesystem::file_size(fileName, ec);
  // Larger than any picture a template should carry.
  if (!ec && size > (64u << 20))
    throw FormatError(fileName + ": " + Tr("qpxPictureTooLarge", "the picture file is too large"));
  LoadFromBytes(ReadFileToString(fileName), fileName);
}

void TqpxReportPicture::Clear() {
  bytes_.clear();
  width_ = height_ = 0;
}

void TqpxReportPicture::Assign(const TqpxReportPicture& source) {
  bytes_ = source.bytes_;
  width_ = source.width_;
  height_ = source.height_;
}

void TqpxReportPicture::WriteExtraProperties(TqpxPropDataWriter& writer) const {
  // Only a non-empty picture is written, as the byte property Data that ReadExtraProperty reads
  // back.
  if (!bytes_.empty()) writer.WriteBytes("Data", bytes_);
}

void TqpxReportPicture::ReadExtraProperty(const TqpxPropDataRecord& record) {
  // Any other property name, or a Data record that is not bytes, is ignored.
  if (record.name != "Data" || record.type != TqpxPropDataRecord::Bytes) return;
  try {
    LoadFromBytes(record.bytes, "ReportOptions.Picture");
  } catch (const std::exception&) {
    // Undecodable data is dropped: the template loads without its preview picture.
    Clear();
  }
}

// ---- report options -------------------------------------------------------------------------------

TqpxReportOptions::TqpxReportOptions(TqpxReport* report) : Report(report) {
  // A new options object gets the current local time as both its creation and its last-change
  // date.
  CreateDate = LastChange = NowDateTime();
}

TqpxReportOptions::TqpxReportOptions(const TqpxReportOptions& other)
    : Object(),
      Report(other.Report),
      Author(other.Author),
      Compressed(other.Compressed),
      ConnectionName(other.ConnectionName),
      CreateDate(other.CreateDate),
      Description(other.Description),
      InitString(other.InitString),
      Name(other.Name),
      LastChange(other.LastChange),
      VersionBuild(other.VersionBuild),
      VersionMajor(other.VersionMajor),
      VersionMinor(other.VersionMinor),
      VersionRelease(other.VersionRelease),
      PrevPassword(other.PrevPassword),
      HiddenPassword(other.HiddenPassword),
      Info(other.Info),
      Password(other.Password),
      PasswordHash(other.PasswordHash),
      pendingPlain_(other.pendingPlain_) {
  // The picture is copied by content through Assign, not by pointer.
  picture_->Assign(*other.picture_);
}

TqpxReportOptions& TqpxReportOptions::operator=(const TqpxReportOptions& other) {
  // Self-assignment returns early. The base Object part is not assigned by this operator.
  if (this == &other) return *this;
  Report = other.Report;
  Author = other.Author;
  Compressed = other.Compressed;
  ConnectionName = other.ConnectionName;
  CreateDate = other.CreateDate;
  Description = other.Description;
  InitString = other.InitString;
  Name = other.Name;
  LastChange = other.LastChange;
  VersionBuild = other.VersionBuild;
  VersionMajor = other.VersionMajor;
  VersionMinor = other.VersionMinor;
  VersionRelease = other.VersionRelease;
  PrevPassword = other.PrevPassword;
  HiddenPassword = other.HiddenPassword;
  Info = other.Info;
  Password = other.Password;
  PasswordHash = other.PasswordHash;
  pendingPlain_ = other.pendingPlain_;
  picture_->Assign(*other.picture_);
  return *this;
}

void TqpxReportOptions::SetConnectionName(const std::string& value) {
  ConnectionName = value;
  // A non-empty name goes straight to the report, whose ApplyConnectionName hands stored
  // connection strings to the host.
  if (!value.empty() && Report) Report->ApplyConnectionName(value);
}

void TqpxReportOptions::Clear() {
  ConnectionName.clear();
  InitString.clear();
  Name.clear();
  Password.clear();
  PasswordHash.clear();
  pendingPlain_ = false;
  PrevPassword.clear();
  // With Info set, the descriptive fields, picture and dates survive Clear. Connection, name and
  // password fields are always reset.
  if (!Info) {
    Author.clear();
    Compressed = false;
    Description.Clear();
    picture_->Clear();
    VersionBuild.clear();
    VersionMajor.clear();
    VersionMinor.clear();
    VersionRelease.clear();
    CreateDate = LastChange = NowDateTime();
  }
}

void TqpxReportOptions::Assign(const TqpxReportOptions& source) {
  if (this == &source) return;
  // Everything is copied through operator=, and then the owning report is restored, so options
  // assigned from another report stay with this one.
  TqpxReport* keep = Report;
  *this = source;
  Report = keep;
}

namespace {

std::string NewPasswordHash(const std::string& plain) {
  // Each call draws a fresh 16-byte salt, so hashing the same password twice gives different
  // strings.
  return HashPassword(plain, RandomBytes(16));
}

}  // namespace

void TqpxReportOptions::SetPassword(const std::string& value) {
  pendingPlain_ = false;
  // A value already in hash form becomes the stored hash, and any plain copy is dropped.
  if (IsPasswordHash(value)) {
    Password.clear();
    PasswordHash = value;
    return;
  }
  Password = value;
  // An empty value clears both forms. Otherwise an existing hash that already verifies is kept, so
  // setting the same password again does not re-salt it.
  if (value.empty())
    PasswordHash.clear();
  else if (PasswordHash.empty() || !VerifyPasswordHash(value, PasswordHash))
    PasswordHash = NewPasswordHash(value);
}

bool TqpxReportOptions::PasswordMatches(const std::string& candidate) const {
  if (!Password.empty()) {
    // A held plain password is compared directly, in constant time. The hash is consulted only
    // when no plain text is kept.
    return ConstantTimeEqual(candidate, Password);
  }
  if (!PasswordHash.empty()) return VerifyPasswordHash(candidate, PasswordHash);
  // With no password in either form, only an empty candidate matches.
  return candidate.empty();
}

std::string TqpxReportOptions::StoredPasswordForm() const {
  // Being const, this method can update pendingPlain_ and PasswordHash only because they are
  // mutable. The first save after a plain load hashes it once, and later calls return that same
  // hash.
  if (pendingPlain_) {
    pendingPlain_ = false;
    PasswordHash = Password.empty() ? std::string() : NewPasswordHash(Password);
  }
  return PasswordHash;
}

void TqpxReportOptions::LoadStoredPasswordForm(const std::string& stored) {
  // A stored hash is adopted as is. Anything else is kept as plain text, with pendingPlain_ set so
  // that a later step converts it.
  if (IsPasswordHash(stored)) {
    Password.clear();
    PasswordHash = stored;
    pendingPlain_ = false;
  } else {
    Password = stored;
    PasswordHash.clear();
    pendingPlain_ = !stored.empty();
  }
}

void TqpxReportOptions::UnscrambleLoadedPassword() {
  // Reverses the older shifted form and stores the result through SetPassword, which clears
  // pendingPlain_ and builds a fresh hash.
  if (pendingPlain_) SetPassword(UnscramblePassword(Password));
}

void TqpxReportOptions::AdoptDecryptPassword(const std::string& password) {
  if (pendingPlain_) {
    SetPassword(Password);  // a plain password kept inside the encrypted block by older writers
    return;
  }
  // A decrypt password is adopted only when there is no hash or it verifies against it, so a wrong
  // password never replaces a stored one.
  if (PasswordHash.empty() || VerifyPasswordHash(password, PasswordHash)) SetPassword(password);
}

bool TqpxReportOptions::CheckPassword(bool reportErrors) {
  if (!HasPassword()) return true;
  auto accept = [&](const std::string& plain) {
    SetPassword(plain);
    PrevPassword = plain;
    return true;
  };
  // Tries PrevPassword, then HiddenPassword, then the user's answer. The first that matches is set
  // and remembered in PrevPassword so the next check passes without asking.
  if (!PrevPassword.empty() && PasswordMatches(PrevPassword)) return accept(PrevPassword);
  if (!HiddenPassword.empty() && PasswordMatches(HiddenPassword)) return accept(HiddenPassword);
  auto answer = UserPrompts().AskPassword(Tr("dsPassword", "Password"), Tr("dsEnterPassword", "Enter the password:"));
  // An empty answer from the prompt is treated like a wrong password.
  if (answer && PasswordMatches(*answer)) return accept(*answer);
  if (Report) {
    Report->AddError(Tr("dsInvalidPassword", "Invalid password"));
    // The error is always recorded on the report. reportErrors only decides whether ReportErrors
    // runs now.
    if (reportErrors) Report->ReportErrors();
  }
  return false;
}

// ---- password forms -------------------------------------------------------------------------------

namespace {

// The shift of the older form: every character code lowered by this amount when written.
constexpr int kScrambleShift = 10;
// This count is written into new hashes. VerifyPasswordHash instead uses whatever count the stored
// string gives, from 1 to 1,000,000.
constexpr int kHashIterations = 10000;
// Every hash string is this prefix followed by the iteration count, the hex salt and the hex
// derived key, separated by $.
constexpr const char* kHashPrefix = "$qpx$pbkdf2-sha256$";

// Code points of UTF-8 text; invalid bytes count as one code point each (their byte value).
std::u32string Decode(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
    // 11110xxx is 4. Any other lead byte, including a stray continuation byte, gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // A sequence cut off by the end of the string, or with a byte not of the form 10xxxxxx, falls
    // back to one code point of the lead byte's value. For example, bytes C3 41 give 0xC3 then
    // 'A'.
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      out.push_back(c);
      ++i;
    } else {
      out.push_back(cp);
      i += static_cast<std::size_t>(len);
    }
  }
  return out;
}


bool Unhex(std::string_view s, std::string& out) {
  // Odd-length input fails before out is touched, but a bad digit fails part-way with out partly
  // filled. "0aFF" gives the bytes 0x0A and 0xFF.
  if (s.size() % 2) return false;
  out.clear();
  for (std::size_t i = 0; i < s.size(); i += 2) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      char c = s[i + static_cast<std::size_t>(k)];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    out += static_cast<char>(v);
  }
  return true;
}

std::string Derive(const std::string& plain, const std::string& salt, int iterations) {
  // The derived key is 32 bytes, written as 64 hex characters.
  return ToHex(Pbkdf2Sha256(plain, salt, iterations, 32));
}

}  // namespace

std::string UnscramblePassword(const std::string& stored) {
  std::u32string cps = Decode(stored);
  // Each code point is raised by the shift, so a stored '7' (0x37) becomes 'A' (0x41).
  for (char32_t& c : cps) c += kScrambleShift;
  return Utf32ToUtf8(cps);
}

std::string ScramblePassword(const std::string& plain) {
  std::u32string cps = Decode(plain);
  // Code points below the shift are left as they are, and all others are lowered by it.
  for (char32_t& c : cps) c = c >= static_cast<char32_t>(kScrambleShift) ? c - kScrambleShift : c;
  return Utf32ToUtf8(cps);
}

std::string HashPassword(const std::string& plain, const std::string& salt) {
  // With a 16-byte salt, the result is the prefix, "10000$", 32 hex salt characters, "$" and 64
  // hex key characters.
  return std::string(kHashPrefix) + std::to_string(kHashIterations) + "$" +
         ToHex(salt) + "$" +
         Derive(plain, salt, kHashIterations);
}

// rfind starting at position 0 tests only whether the prefix starts the string.
bool IsPasswordHash(const std::string& stored) { return stored.rfind(kHashPrefix, 0) == 0; }

bool VerifyPasswordHash(const std::string& plain, const std::string& stored) {
  if (!IsPasswordHash(stored)) return false;
  std::string_view rest(stored);
  rest.remove_prefix(std::char_traits<char>::length(kHashPrefix));
  auto d1 = rest.find('$');
  if (d1 == std::string_view::npos) return false;
  auto d2 = rest.find('$', d1 + 1);
  if (d2 == std::string_view::npos) return false;
  int iterations = 0;
  for (char c : rest.substr(0, d1)) {
    // Checking iterations > 10'000'000 before each multiply keeps the running value inside int on
    // long digit strings. An empty count stays 0 and is rejected below.
    if (c < '0' || c > '9' || iterations > 10'000'000) return false;
    iterations = iterations * 10 + (c - '0');
  }
  // A template decides the work a check costs: keep it within reason.
  if (iterations < 1 || iterations > 1'000'000) return false;
  std::string salt;
  // The salt must be valid hex of at most 64 bytes. The expected key is everything after the
  // second $, kept as hex text.
  if (!Unhex(rest.substr(d1 + 1, d2 - d1 - 1), salt) || salt.size() > 64) return false;
  std::string expected(rest.substr(d2 + 1));
  std::string actual = Derive(plain, salt, iterations);
  // The freshly derived hex is compared with the stored text in constant time.
  return ConstantTimeEqual(actual, expected);
}

}  // namespace qpx
