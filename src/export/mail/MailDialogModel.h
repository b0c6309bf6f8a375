#pragma once
// The "Send by E-mail" dialog without its widgets: the fields, the format list, the recent
// addresses and subjects, the required-field check, the signature builder and the settings
// store. The account's password is never stored.
#include <string>
#include <vector>

#include "delivery/mail/MailSender.h"

namespace qpx {

class TqpxCustomExportFilter;
class TqpxMailExport;

class TqpxMailDialogModel {
public:
  // `withFormats`: the export's dialog (the transport's has no format list and no
  // "LastUsedExport"). `iniFile` as a report's IniFile.
  TqpxMailDialogModel(TqpxMailSettings& settings, std::string iniFile, TqpxMailExport* exportFilter = nullptr);

  // ---- fields ----
  std::string Address, Subject, Text, Signature;
  std::string FromName, FromAddress, Organization;
  std::string Host, Port, Login, Password, Timeout;
  TMailTransport Transport = SMTP;
  bool RememberProperties = false;
  bool AdvancedExportSettings = false;
  // The format list: descriptions, and the filter of each (nullptr: "Quillpress file").
  std::vector<std::string> Formats;
  std::vector<TqpxCustomExportFilter*> FormatFilters;
  int FormatIndex = 0;
  std::vector<std::string> RecentAddresses, RecentSubjects;

  // Fills the fields from the store (when it has the section) or from the settings.
  void Load();
  // The empty required fields, by their labels ("Address", "Subject", "From Address", "Host",
  // "Port"); the page to show for the first; and the message, "Required fields are Empty".
  std::vector<std::string> MissingFields() const;
  std::string PageOfField(const std::string& field) const;
  // "OK": false (and `message` set) while a required field is empty; else the settings are
  // taken from the fields and the store is written.
  bool Accept(std::string& message);
  // The "Build" button: the signature from the sender's fields.
  void BuildSignature();

  static constexpr const char* kSection = "EmailExport.Properties";
  static constexpr const char* kRecentAddresses = "EmailExport.RecentAddresses";
  static constexpr const char* kRecentSubjects = "EmailExport.RecentSubjects";

private:
  TqpxMailSettings& settings_;
  std::string iniFile_;
  TqpxMailExport* export_;
};

}  // namespace qpx
