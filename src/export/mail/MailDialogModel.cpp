/*
 * Holds the mail dialog's fields as plain text, between the mail settings and a settings store
 * file. The constructor lists the export formats when an export filter is given. Load fills the
 * fields from the settings and then, if UseIniFile is set, overrides them from the store's section
 * and reads the recent lists. Accept checks the fields through MissingFields, writes them back to
 * the settings and, if UseIniFile is set, to the store. Formats and FormatFilters are parallel
 * lists, and FormatIndex points into both.
 */
#include "export/mail/MailDialogModel.h"

#include <algorithm>
#include <charconv>

#include "delivery/mail/MimeEncoding.h"
#include "export/mail/MailExport.h"
#include "platform/Crypto.h"
#include "platform/Settings.h"
#include "platform/Texts.h"

namespace qpx {

namespace {

// Each character adds 6 bits and a byte comes out whenever 8 are gathered, so 4 characters give 3
// bytes. Decoding stops at the first '='. Any character outside the alphabet, whitespace included,
// makes the result empty.
std::string FromBase64(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const std::size_t v = kAlphabet.find(c);
    if (v == std::string::npos) return {};
    value = (value << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

// The whole string must parse: "", "25x" and values out of the int range all give the fallback.
int ToInt(const std::string& s, int fallback) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() ? v : fallback;
}

}  // namespace

TqpxMailDialogModel::TqpxMailDialogModel(TqpxMailSettings& settings, std::string iniFile, TqpxMailExport* exportFilter)
    : settings_(settings), iniFile_(std::move(iniFile)), export_(exportFilter) {
  if (export_) {
    for (TqpxCustomExportFilter* f : TqpxExportFilterCollection::Instance().Items()) {
      // The mail filter itself and the listed class names are left out. A trailing nullptr entry
      // stands for the program's own file format.
      if (f == export_ || f->ClassName() == "TqpxDotMatrixExport" || f->ClassName() == "TqpxMailExport") continue;
      Formats.push_back(f->GetDescription());
      FormatFilters.push_back(f);
    }
    Formats.push_back(Tr("QuillpressFile", "Quillpress file"));
    FormatFilters.push_back(nullptr);
  }
}

void TqpxMailDialogModel::Load() {
  Address = settings_.Address;
  Subject = settings_.Subject;
  Text = settings_.Lines;
  Signature = settings_.Signature;
  Transport = settings_.UseMAPI;
  FromName = settings_.FromName;
  FromAddress = settings_.FromMail;
  Organization = settings_.FromCompany;
  Host = settings_.SmtpHost;
  Port = std::to_string(settings_.SmtpPort);
  Login = settings_.Login;
  Password = settings_.Password;
  Timeout = std::to_string(settings_.TimeOut);
  if (export_) {
    AdvancedExportSettings = settings_.ShowExportDialog;
    FormatIndex = 0;
    // The last entry equal to the current filter wins; with no match the index stays 0.
    for (std::size_t i = 0; i < FormatFilters.size(); ++i)
      if (FormatFilters[i] == export_->ExportFilter) FormatIndex = static_cast<int>(i);
  }
  if (!settings_.UseIniFile) return;
  SettingsStore store(iniFile_);
  if (store.SectionExists(kSection)) {
    FromName = store.ReadString(kSection, "FromName");
    FromAddress = store.ReadString(kSection, "FromAddress");
    Organization = store.ReadString(kSection, "Organization");
    Signature = store.ReadString(kSection, "Signature");
    Host = store.ReadString(kSection, "SmtpHost");
    // Missing keys give "25" and "60". A stored LastUsedExport outside the list is ignored.
    Port = store.ReadString(kSection, "SmtpPort", "25");
    Login = FromBase64(store.ReadString(kSection, "Login"));
    // A "Password" an older version left behind is not read: passwords are not kept here.
    Timeout = store.ReadString(kSection, "Timeout", "60");
    if (export_) {
      const int last = static_cast<int>(store.ReadInteger(kSection, "LastUsedExport", FormatIndex));
      if (last >= 0 && last < static_cast<int>(Formats.size())) FormatIndex = last;
    }
  }
  // The recent lists are read even when the account section is missing.
  RecentAddresses = store.ReadSection(kRecentAddresses);
  RecentSubjects = store.ReadSection(kRecentSubjects);
}

std::vector<std::string> TqpxMailDialogModel::MissingFields() const {
  std::vector<std::string> missing;
  if (Address.empty()) missing.push_back("Address");
  if (Subject.empty()) missing.push_back("Subject");
  // SMTP needs the sender and server fields as well.
  if (Transport == SMTP) {
    if (FromAddress.empty()) missing.push_back("From Address");
    if (Host.empty()) missing.push_back("Host");
    if (Port.empty()) missing.push_back("Port");
  }
  return missing;
}

std::string TqpxMailDialogModel::PageOfField(const std::string& field) const {
  return field == "Address" || field == "Subject" ? Tr("8901", "E-mail") : Tr("8902", "Account");
}

bool TqpxMailDialogModel::Accept(std::string& message) {
  if (!MissingFields().empty()) {
    message = Tr("8918", "Required fields are Empty");
    return false;
  }
  settings_.Address = Address;
  settings_.Subject = Subject;
  settings_.Lines = Text;
  settings_.Signature = Signature;
  settings_.UseMAPI = Transport;
  settings_.FromName = FromName;
  settings_.FromMail = FromAddress;
  settings_.FromCompany = Organization;
  settings_.SmtpHost = Host;
  // A port or timeout that is not a whole number is saved as 25 or 60.
  settings_.SmtpPort = ToInt(Port, 25);
  settings_.Login = Login;
  settings_.Password = Password;
  settings_.TimeOut = ToInt(Timeout, 60);
  if (export_) {
    // An index outside the list leaves the chosen filter unchanged.
    if (FormatIndex >= 0 && FormatIndex < static_cast<int>(FormatFilters.size()))
      export_->ExportFilter = FormatFilters[FormatIndex];
    settings_.ShowExportDialog = AdvancedExportSettings;
  }
  if (!settings_.UseIniFile) return true;
  SettingsStore store(iniFile_);
  // RememberProperties governs only these account values. The login is stored Base64-encoded, and
  // no password is ever written.
  if (RememberProperties) {
    store.WriteString(kSection, "FromName", FromName);
    store.WriteString(kSection, "FromAddress", FromAddress);
    store.WriteString(kSection, "Organization", Organization);
    store.WriteString(kSection, "Signature", Signature);
    store.WriteString(kSection, "SmtpHost", Host);
    store.WriteString(kSection, "SmtpPort", Port);
    store.WriteString(kSection, "Login", mail::Base64(Login));
    store.WriteString(kSection, "Timeout", Timeout);
  }
  // Never a password, and an old one goes at the first save.
  if (store.ValueExists(kSection, "Password")) store.DeleteKey(kSection, "Password");
  if (export_) store.WriteInteger(kSection, "LastUsedExport", FormatIndex);
  // Texts that cannot be keys (line breaks, "=") are just not remembered.
  try {
    // Recent entries are keys with empty values.
    store.WriteString(kRecentAddresses, Address, "");
  } catch (const std::exception&) {
  }
  try {
    store.WriteString(kRecentSubjects, Subject, "");
  } catch (const std::exception&) {
  }
  return true;
}

void TqpxMailDialogModel::BuildSignature() {
  // Lines are joined with CR LF, and a line is left out when its field is empty.
  std::string s = "--\r\n" + Tr("8923", "Best regards") + ",";
  if (!FromName.empty()) s += "\r\n  " + FromName;
  if (!FromAddress.empty()) s += "\r\n  mailto: " + FromAddress;
  if (!Organization.empty()) s += "\r\n  " + Organization;
  Signature = s;
}

}  // namespace qpx
