/*
 * Parses and checks mail addresses and builds a complete multipart/mixed message in memory.
 * CheckMailContent validates the sender, the recipients, the subject and the attachment names.
 * EnvelopeRecipients gives the bare addresses for the envelope, blind copies included.
 * ComposeMessage writes the headers (To and Cc only), a UTF-8 text part and one base64 part for
 * each attachment that is a regular file. An attachment entry is a path, optionally followed by
 * "=" and a display name.
 */
#include "delivery/mail/MailMessage.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "delivery/mail/MimeEncoding.h"
#include "platform/Crypto.h"
#include "platform/Error.h"

namespace qpx::mail {

namespace {

// Only spaces and tabs count as blanks.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string BareAddress(std::string_view text) {
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos) return {};
  std::size_t begin = at;
  while (begin > 0 && text[begin - 1] != '<' && text[begin - 1] != ' ') --begin;
  std::size_t end = at;
  while (end < text.size() && text[end] != '>' && text[end] != ' ') ++end;
  return std::string(text.substr(begin, end - begin));
}

// A bare address fit for the envelope: one "@" with text on both sides and no blanks, quotes,
// brackets or commas.
bool IsUsableAddress(std::string_view a) {
  const std::size_t at = a.find('@');
  // For example, "a@b" passes, while "@b", "a@" and "a@b@c" fail.
  if (at == std::string_view::npos || at == 0 || at + 1 == a.size() || a.find('@', at + 1) != std::string_view::npos)
    return false;
  // Blanks, control bytes, DEL and the listed punctuation fail; bytes above 0x7F pass.
  for (unsigned char c : a)
    if (c <= ' ' || c == 0x7F || c == '<' || c == '>' || c == '"' || c == ',' || c == '(' || c == ')' || c == ';' ||
        c == '\\')
      return false;
  return true;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("cannot read the attachment \"" + path + "\"");
  std::string data;
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  // tellg gives -1 on failure and 0 for an empty file, and both leave data empty.
  if (size > 0) {
    data.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(data.data(), size);
    // Shrinks to what was actually read, in case the file grew shorter after its size was taken.
    data.resize(static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw Exception("cannot read the attachment \"" + path + "\"");
  return data;
}

// English day and month names in GMT, so the header does not depend on the locale or the time
// zone.
std::string DateHeader(std::time_t now) {
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  gmtime_r(&now, &t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday], t.tm_mday, kMonths[t.tm_mon],
                t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

}  // namespace

MailAddress ParseAddress(std::string_view text) {
  MailAddress r;
  const std::size_t at = text.find('@');
  // Without "@" the whole trimmed text is the name and the address stays empty.
  if (at == std::string_view::npos) {
    r.name = std::string(Trim(text));
    return r;
  }
  const std::size_t lt = text.find('<');
  const std::size_t gt = text.find('>', at);
  std::string_view name;
  if (lt != std::string_view::npos && lt < at && gt != std::string_view::npos) {
    name = text.substr(0, lt);
  } else {
    const std::size_t space = text.rfind(' ', at);
    if (space != std::string_view::npos) name = text.substr(0, space);
  }
  name = Trim(name);
  // One pair of enclosing quotes is removed; for example, "\"Ann\"" gives Ann.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  r.name = std::string(name);
  r.address = BareAddress(text);
  return r;
}

std::vector<std::string> SplitAddressList(std::string_view list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string_view piece = list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
    // Blank pieces, such as the middle one of "a@x, ,b@y" or one after a trailing comma, are
    // dropped; kept pieces keep their blanks.
    if (!Trim(piece).empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

std::string EncodeAddress(std::string_view text) {
  const MailAddress a = ParseAddress(text);
  // A bare address is written in angle brackets; a name is first encoded by EncodedWords.
  if (a.name.empty()) return "<" + a.address + ">";
  return EncodedWords(a.name) + " <" + a.address + ">";
}

std::string AttachmentPath(std::string_view entry) {
  const std::size_t eq = entry.find('=');
  return std::string(eq == std::string_view::npos ? entry : entry.substr(0, eq));
}

std::string AttachmentDisplayName(std::string_view entry) {
  const std::size_t eq = entry.find('=');
  if (eq != std::string_view::npos) return std::string(entry.substr(eq + 1));
  // Without "=" the display name is the last component of the path.
  return std::filesystem::path(std::string(entry)).filename().string();
}

std::string CheckMailContent(const MailContent& c) {
  auto checkOne = [](std::string_view what, std::string_view text) -> std::string {
    // The raw text is checked first, then the parsed name, then the bare address.
    if (HasControlCharacters(text)) return std::string(what) + " contains a control character";
    const MailAddress a = ParseAddress(text);
    if (HasControlCharacters(a.name)) return std::string(what) + " contains a control character";
    if (!IsUsableAddress(a.address)) return std::string(what) + " \"" + std::string(Trim(text)) + "\" is not a mail address";
    return {};
  };
  // An empty sender gets its own message instead of being reported as a malformed address.
  if (Trim(c.from).empty()) return "no sender address";
  if (auto e = checkOne("the sender", c.from); !e.empty()) return e;
  const std::pair<const char*, const std::string*> lists[] = {{"the recipient", &c.to}, {"the copy recipient", &c.cc},
                                                               {"the blind-copy recipient", &c.bcc}};
  std::size_t count = 0;
  for (const auto& [what, list] : lists) {
    if (HasControlCharacters(*list)) return std::string(what) + " list contains a control character";
    for (const auto& a : SplitAddressList(*list)) {
      if (auto e = checkOne(what, a); !e.empty()) return e;
      ++count;
    }
  }
  // Recipients are counted across To, Cc and Bcc, so a mail with only blind copies passes.
  if (count == 0) return "no recipient";
  if (HasControlCharacters(c.subject)) return "the subject contains a control character";
  if (HasControlCharacters(c.organization)) return "the organisation contains a control character";
  for (const auto& f : c.files) {
    if (HasControlCharacters(f)) return "the attachment name \"" + AttachmentDisplayName(f) + "\" contains a control character";
    if (AttachmentDisplayName(f).empty()) return "an attachment has no name";
  }
  return {};
}

std::vector<std::string> EnvelopeRecipients(const MailContent& c) {
  std::vector<std::string> out;
  // Blind copies go to the envelope here, although no header names them.
  for (const std::string* list : {&c.to, &c.cc, &c.bcc})
    for (const auto& a : SplitAddressList(*list)) out.push_back(ParseAddress(a).address);
  return out;
}

ComposedMessage ComposeMessage(const MailContent& c, const ComposeOptions& options) {
  ComposedMessage m;
  // A zero time or an empty boundary in the options means the current time and a fresh boundary;
  // fixing both makes the output repeatable.
  const std::time_t now = options.now ? options.now : std::time(nullptr);
  std::string boundary = options.boundary;
  if (boundary.empty()) {
    // The time alone could repeat within a second; random bytes keep parts apart.
    const std::string seed = DateHeader(now) + RandomBytes(16);
    // The boundary is ten dashes followed by the first fourteen hex digits of the digest, which
    // the loop then upper-cases.
    boundary = "----------" + ToHex(Md5::Of(seed)).substr(0, 14);
    for (auto& ch : boundary) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  const std::string from = EncodeAddress(c.from);
  const MailAddress sender = ParseAddress(c.from);

  std::string& out = m.data;
  out += "Date: " + DateHeader(now) + "\r\n";
  out += "From: " + from + "\r\n";
  out += "Reply-To: " + from + "\r\n";
  if (!c.organization.empty()) out += "Organization: " + EncodedWords(c.organization) + "\r\n";
  out += "X-Priority: 3 (Normal)\r\n";
  // Reading receipts are asked for in two headers, plus Disposition-Notification-To only when
  // dispositionNotification is set; the mail transport's SMTP path turns it off.
  if (c.confirmReading) {
    out += "X-Confirm-Reading-To: " + from + "\r\n";
    out += "Return-Receipt-To: " + from + "\r\n";
    if (c.dispositionNotification) out += "Disposition-Notification-To: " + from + "\r\n";
  }
  {
    // Message-ID joins milliseconds of the steady clock, the local time stamp and the sender's
    // part from "@" on. The sender must contain "@", as CheckMailContent ensures; otherwise substr
    // throws.
    const auto ticks =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::tm t{};
    localtime_r(&now, &t);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    const std::size_t at = sender.address.find('@');
    out += "Message-ID: <" + std::to_string(ticks) + "." + stamp + sender.address.substr(at) + ">\r\n";
  }
  auto addressHeader = [&](const char* name, const std::string& list) {
    std::string line;
    for (const auto& a : SplitAddressList(list)) {
      // Each address after the first goes on a folded continuation line that starts with a blank.
      if (!line.empty()) line += ",\r\n ";
      line += EncodeAddress(a);
    }
    if (!line.empty()) out += std::string(name) + ": " + line + "\r\n";
  };
  // Bcc is left out of the headers, so blind recipients stay hidden from the others.
  addressHeader("To", c.to);
  addressHeader("Cc", c.cc);
  out += "Subject: " + EncodedWords(c.subject) + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
  out += "\r\n--" + boundary + "\r\n";

  const std::string text = NormaliseLineEnds(c.text);
  // 8bit is used only when it is allowed, no line exceeds 998 octets and the text holds no NUL;
  // otherwise the text is quoted-printable.
  m.eightBit = options.allow8bit && LongestLine(text) <= 998 && text.find('\0') == std::string::npos;
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  out += std::string("Content-Transfer-Encoding: ") + (m.eightBit ? "8bit" : "quoted-printable") + "\r\n\r\n";
  out += m.eightBit ? text : QuotedPrintable(text);
  out += "\r\n";

  for (const auto& entry : c.files) {
    const std::string path = AttachmentPath(entry);
    std::error_code ec;
    // A missing or non-regular attachment is listed in skipped instead of failing the mail, while
    // an unreadable regular file throws from ReadWholeFile.
    if (!std::filesystem::is_regular_file(path, ec)) {
      m.skipped.push_back(path);
      continue;
    }
    const std::string data = ReadWholeFile(path);
    const std::string name = AttachmentDisplayName(entry);
    out += "--" + boundary + "\r\n";
    out += "Content-Type: " + MediaTypeOf(name) + ";\r\n\t" + MimeParameter("name", name) + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment;\r\n\t" + MimeParameter("filename", name) + "\r\n\r\n";
    AppendBase64Lines(out, data);
  }
  // The closing boundary carries two trailing dashes and ends the multipart body.
  out += "--" + boundary + "--\r\n";
  return m;
}

}  // namespace qpx::mail
