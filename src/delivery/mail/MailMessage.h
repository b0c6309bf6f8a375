#pragma once
// The message the SMTP client sends: address texts split into names and addresses, the checks
// made before any connection, and the MIME message itself.
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace qpx::mail {

// An address text as users type it: "Name <a@b>", "Name a@b" or "a@b".
struct MailAddress {
  std::string name;     // display name, may be empty
  std::string address;  // the bare address, "a@b"
};
// Splits an address text into its display name and bare address. The address is the text around
// the first "@", up to a "<", ">" or blank on either side; no "@" gives an empty address.
MailAddress ParseAddress(std::string_view text);
// A list separated by commas; blank entries are left out.
std::vector<std::string> SplitAddressList(std::string_view list);
// "=?UTF-8?B?...?= <a@b>" (or "<a@b>" without a name).
std::string EncodeAddress(std::string_view text);

struct MailContent {
  std::string from;          // "Name <a@b>"
  std::string to, cc, bcc;   // lists separated by commas (Bcc never appears in the message)
  std::string subject;
  std::string organization;
  std::string text;          // UTF-8; any line ends
  std::vector<std::string> files;  // "path" or "path=display name"
  bool confirmReading = false;
  bool dispositionNotification = true;  // with confirmReading: also Disposition-Notification-To
};

// Refuses what must not reach a server: control characters in addresses, names, subject,
// organisation or attachment names, an address without "@", no sender, no recipient. Returns the
// error text, empty when all is well.
std::string CheckMailContent(const MailContent& content);

// The envelope recipients: To, then Cc, then Bcc.
std::vector<std::string> EnvelopeRecipients(const MailContent& content);

struct ComposeOptions {
  bool allow8bit = false;   // the server offered 8BITMIME
  std::time_t now = 0;      // 0: the current time
  std::string boundary;     // empty: made from the time and random bytes
};

struct ComposedMessage {
  std::string data;         // CR LF lines, not yet dot-stuffed, without the final "."
  bool eightBit = false;    // the text part went as 8bit (MAIL FROM then says BODY=8BITMIME)
  std::vector<std::string> skipped;  // attachment files that did not exist
};
// Throws qpx::Exception when an attachment exists but cannot be read.
ComposedMessage ComposeMessage(const MailContent& content, const ComposeOptions& options = {});

// The display name of an attachment entry: the part after "=", else the file name without folder.
std::string AttachmentDisplayName(std::string_view entry);
std::string AttachmentPath(std::string_view entry);

}  // namespace qpx::mail
