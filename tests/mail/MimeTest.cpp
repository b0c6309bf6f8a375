// The encodings of a mail message, each checked against what the standards require and, where
// Python can judge, against Python.
#include <gtest/gtest.h>

#include <string>

#include "delivery/mail/MailMessage.h"
#include "delivery/mail/MimeEncoding.h"
#include "support/QpxRun.h"

namespace qpx::mail {
namespace {

// The data travels as hex, so bytes such as NUL, which cannot appear in a program argument, reach
// Python intact. The output is Python's standard Base64 with no line breaks.
std::string PythonBase64(const std::string& hexData) {
  auto r = qpx::test::RunProgram("/usr/bin/python3",
                                 {"-c", "import base64,sys;sys.stdout.write(base64.b64encode(bytes.fromhex(sys.argv[1])).decode())", hexData});
  return r.out;
}

TEST(MimeEncoding, Base64MatchesPythonForEveryTailLength) {
  std::string data;
  // A fixed formula spreads the 200 bytes over many values, including ones above 0x7F.
  for (int i = 0; i < 200; ++i) data += static_cast<char>((i * 37 + 11) & 0xFF);
  const char* hex = "0123456789abcdef";
  // Lengths 0 to 3 cover every padding case. 57 bytes make exactly one 76-character line (57 × 4 /
  // 3 = 76), so 56, 57 and 58 sit on the line edge, and 114 fills two lines exactly.
  for (std::size_t len : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 114u, 200u}) {
    const std::string piece = data.substr(0, len);
    std::string h;
    for (unsigned char c : piece) {
      h += hex[c >> 4];
      h += hex[c & 15];
    }
    EXPECT_EQ(Base64(piece), PythonBase64(h)) << len;
    // The body form: the same characters in lines of 76 ended by CR LF.
    std::string lines;
    AppendBase64Lines(lines, piece);
    std::string joined;
    std::size_t start = 0;
    // The body form is split at CR LF. Every line must end with one, none may exceed 76
    // characters, and only the last may be shorter.
    while (start < lines.size()) {
      const std::size_t end = lines.find("\r\n", start);
      ASSERT_NE(end, std::string::npos);
      EXPECT_LE(end - start, 76u);
      if (end + 2 < lines.size()) EXPECT_EQ(end - start, 76u) << "only the last line may be short";
      joined += lines.substr(start, end - start);
      start = end + 2;
    }
    EXPECT_EQ(joined, Base64(piece)) << len;
    // Base64 with a line length of 76 must give the same text, CR LF included, as
    // AppendBase64Lines.
    EXPECT_EQ(lines, Base64(piece, 76)) << len;
  }
}

TEST(MimeEncoding, DotStuffingDoublesEveryLeadingDot) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {".", ".."},
      {".x\r\n", "..x\r\n"},
      {"..\r\n", "...\r\n"},
      {"a\r\n.\r\nb", "a\r\n..\r\nb"},
      {"a.b\r\n.c", "a.b\r\n..c"},
      {"no dots", "no dots"},
  };
  // A dot is doubled only when it opens the data or follows CR LF. Dots inside a line stay single,
  // and a line of two dots gains just one more.
  for (const auto& c : cases) EXPECT_EQ(DotStuff(c.in), c.out) << c.in;
}

TEST(MimeEncoding, LineEndsBecomeCrLf) {
  // Each LF, lone CR and CR LF becomes one CR LF, so "\n\r" between d and e counts as two line
  // ends.
  EXPECT_EQ(NormaliseLineEnds("a\nb\rc\r\nd\n\re"), "a\r\nb\r\nc\r\nd\r\n\r\ne");
}

TEST(MimeEncoding, EncodedWordsStayShortAndKeepCharactersWhole) {
  std::string subject;
  for (int i = 0; i < 40; ++i) subject += "Größe €";  // 2-, 1- and 3-byte characters mixed
  // EncodedWords splits the UTF-8 subject into B-encoded words joined by CR LF and a space. An
  // empty subject gives an empty string, as checked at the end.
  const std::string folded = EncodedWords(subject);
  std::size_t start = 0;
  std::string decoded;
  for (;;) {
    const std::size_t end = folded.find("\r\n ", start);
    const std::string word = folded.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A word may be at most 75 characters. Its payload lies between the 10-character "=?UTF-8?B?"
    // prefix and the 2-character "?=" suffix, hence substr(10, size - 12).
    EXPECT_LE(word.size(), 75u);
    ASSERT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
    ASSERT_EQ(word.substr(word.size() - 2), "?=");
    // Python decodes each word alone with strict UTF-8, so a word that splits a character exits
    // non-zero.
    auto r = qpx::test::RunProgram(
        "/usr/bin/python3",
        {"-c", "import base64,sys;sys.stdout.write(base64.b64decode(sys.argv[1]).decode('utf-8'))",
         word.substr(10, word.size() - 12)});
    EXPECT_EQ(r.exitCode, 0) << "a word that is not whole UTF-8: " << r.err;
    decoded += r.out;
    if (end == std::string::npos) break;
    start = end + 3;
  }
  EXPECT_EQ(decoded, subject);
  EXPECT_EQ(EncodedWords(""), "");
}

TEST(MimeEncoding, QuotedPrintableKeepsLinesShortAndBlanksSafe) {
  // The 300 letters force soft line breaks, the blank before CR LF must be encoded so it survives,
  // '=' must be escaped, and the two umlauts add non-ASCII bytes.
  std::string text = std::string(300, 'a') + "\r\nend with blank \r\n=equals\r\n" + "Ää";
  const std::string qp = QuotedPrintable(text);
  EXPECT_LE(LongestLine(qp), 76u);
  EXPECT_NE(qp.find("blank=20\r\n"), std::string::npos) << qp;
  EXPECT_NE(qp.find("=3Dequals"), std::string::npos);
  EXPECT_NE(qp.find("=C3=84=C3=A4"), std::string::npos);
  // The text is fed through stdin, and Python's quopri decoder must give back the exact input,
  // line ends included.
  auto r = qpx::test::RunProgram(
      "/usr/bin/python3",
      {"-c", "import quopri,sys;sys.stdout.buffer.write(quopri.decodestring(sys.stdin.buffer.read()))"},
      {.stdinText = qp});
  EXPECT_EQ(r.out, text);
}

TEST(MimeEncoding, FileNamesUseRfc2231WhenNotPlainAscii) {
  // A plain ASCII name stays a quoted value. Non-ASCII or a quote switches to the percent-encoded
  // utf-8'' form. A long name is split into numbered filename*0*, filename*1* parts separated by
  // ";", CR LF and a tab.
  EXPECT_EQ(MimeParameter("filename", "report.pdf"), "filename=\"report.pdf\"");
  EXPECT_EQ(MimeParameter("filename", "Отчёт.pdf"), "filename*=utf-8''%D0%9E%D1%82%D1%87%D1%91%D1%82.pdf");
  EXPECT_EQ(MimeParameter("filename", "a\"b.pdf"), "filename*=utf-8''a%22b.pdf");
  const std::string longName = MimeParameter("filename", std::string(40, 'x') + "ü" + std::string(40, 'y') + ".pdf");
  EXPECT_NE(longName.find("filename*0*=utf-8''"), std::string::npos) << longName;
  EXPECT_NE(longName.find(";\r\n\tfilename*1*="), std::string::npos) << longName;
}

TEST(MimeEncoding, MediaTypesByExtension) {
  // The extension is matched regardless of case, and a dot in a folder name is not taken as an
  // extension. Unknown extensions, qv3 among them, fall back to application/octet-stream.
  EXPECT_EQ(MediaTypeOf("a.PDF"), "application/pdf");
  EXPECT_EQ(MediaTypeOf("dir.x/file"), "application/octet-stream");
  EXPECT_EQ(MediaTypeOf("r.csv"), "text/csv");
  EXPECT_EQ(MediaTypeOf("p.png"), "image/png");
  EXPECT_EQ(MediaTypeOf("r.qv3"), "application/octet-stream");
}

TEST(MailAddresses, SplitIntoNameAndAddress) {
  const struct {
    const char* text;
    const char* name;
    const char* address;
  } cases[] = {
      {"a@b.example", "", "a@b.example"},
      {"<a@b.example>", "", "a@b.example"},
      {"Jane Doe <jane@b.example>", "Jane Doe", "jane@b.example"},
      {"\"Doe Jane\" <jane@b.example>", "Doe Jane", "jane@b.example"},
      {"Jane jane@b.example", "Jane", "jane@b.example"},
      {" spaced@b.example", "", "spaced@b.example"},
      {"no address here", "no address here", ""},
  };
  // The bracketed or bare token holding @ becomes the address, and the rest, without quotes and
  // blanks, becomes the name. Text with no @ becomes the whole name with an empty address.
  for (const auto& c : cases) {
    const MailAddress a = ParseAddress(c.text);
    EXPECT_EQ(a.name, c.name) << c.text;
    EXPECT_EQ(a.address, c.address) << c.text;
  }
  // Empty items between commas are dropped, but blanks around the kept items stay.
  EXPECT_EQ(SplitAddressList("a@x, b@y,,c@z ,"), (std::vector<std::string>{"a@x", " b@y", "c@z "}));
  EXPECT_EQ(EncodeAddress("a@x"), "<a@x>");
  // A bare address is wrapped in angle brackets. A display name is always sent as a UTF-8 B
  // encoded word, even when it is plain ASCII.
  EXPECT_EQ(EncodeAddress("Jane <a@x>"), "=?UTF-8?B?SmFuZQ==?= <a@x>");
}

TEST(MailContentCheck, RefusesWhatMustNotReachAServer) {
  MailContent good;
  good.from = "Sender <s@example.org>";
  good.to = "t@example.org";
  good.subject = "Hello";
  // The good content must pass with an empty string, so each failing case below comes from its one
  // change alone.
  ASSERT_EQ(CheckMailContent(good), "");
  const struct {
    const char* what;
    void (*change)(MailContent&);
    const char* expected;
  } cases[] = {
      {"CR LF in subject", [](MailContent& c) { c.subject = "Hi\r\nBcc: x@y"; }, "subject"},
      {"NUL in subject", [](MailContent& c) { c.subject = std::string("a\0b", 3); }, "subject"},
      {"LF in a name", [](MailContent& c) { c.to = "Evil\nName <t@example.org>"; }, "control character"},
      {"tab in organisation", [](MailContent& c) { c.organization = "A\tB"; }, "organisation"},
      {"CR in sender", [](MailContent& c) { c.from = "s@example.org\r"; }, "control character"},
      {"DEL in Bcc", [](MailContent& c) { c.bcc = "b\x7f@example.org"; }, "control character"},
      {"address without @", [](MailContent& c) { c.cc = "nobody"; }, "not a mail address"},
      {"sender without @", [](MailContent& c) { c.from = "me"; }, "not a mail address"},
      {"no sender", [](MailContent& c) { c.from = ""; }, "no sender"},
      {"no recipient", [](MailContent& c) { c.to = " , "; }, "no recipient"},
      {"LF in an attachment name", [](MailContent& c) { c.files = {"/tmp/x=a\nb.pdf"}; }, "attachment"},
  };
  // Each case changes one field of a copy, and the error must contain the case's keyword. Control
  // characters in any header value are refused, tab and DEL included, and so are addresses without
  // @, an empty sender and a To list that splits into nothing. Attachment entries are path=name,
  // and the name part is checked too.
  for (const auto& c : cases) {
    MailContent m = good;
    c.change(m);
    const std::string e = CheckMailContent(m);
    EXPECT_NE(e.find(c.expected), std::string::npos) << c.what << ": " << e;
  }
}

TEST(ComposeMessage, HeadersInOrderWithoutBcc) {
  MailContent c;
  c.from = "Sender <s@example.org>";
  c.to = "t@example.org";
  c.cc = "c@example.org";
  c.bcc = "hidden@example.org";
  c.subject = "S";
  c.organization = "Org";
  c.text = "body";
  c.confirmReading = true;
  c.files = {"/nonexistent/file.pdf"};
  ComposeOptions o;
  // A fixed time and boundary make the text predictable. "----------ABC" is 13 characters, so the
  // closing line, "--" + boundary + "--" + CR LF, is the 19 characters checked at the end.
  o.now = 1700000000;
  o.boundary = "----------ABC";
  const ComposedMessage m = ComposeMessage(c, o);
  const char* order[] = {"Date: Tue, 14 Nov 2023 22:13:20 GMT\r\n", "From: ", "Reply-To: ", "Organization: ",
                         "X-Priority: 3 (Normal)", "X-Confirm-Reading-To: ", "Return-Receipt-To: ",
                         "Disposition-Notification-To: ", "Message-ID: <", "To: <t@example.org>", "Cc: <c@example.org>",
                         "Subject: ", "MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=\"----------ABC\""};
  // Each header is searched from where the previous one was found, so a header out of order is not
  // found.
  std::size_t pos = 0;
  for (const char* h : order) {
    const std::size_t at = m.data.find(h, pos);
    ASSERT_NE(at, std::string::npos) << h << " missing or out of order";
    pos = at;
  }
  // Neither the Bcc address nor the header name in either case may appear anywhere in the data.
  EXPECT_EQ(m.data.find("hidden"), std::string::npos);
  EXPECT_EQ(m.data.find("Bcc"), std::string::npos);
  EXPECT_EQ(m.data.find("BCC"), std::string::npos);
  // A file that does not exist is listed in skipped instead of failing the compose.
  EXPECT_EQ(m.skipped, (std::vector<std::string>{"/nonexistent/file.pdf"}));
  EXPECT_EQ(m.data.find("file.pdf"), std::string::npos) << "a missing file makes no part";
  // The message ends with the closing boundary; the final "." is the client's.
  EXPECT_EQ(m.data.substr(m.data.size() - 19), "------------ABC--\r\n");
}

// 8bit is used only when it is allowed and every line fits; otherwise the text goes
// quoted-printable. The 999-letter line is over the 998-byte line limit, so 8bit is not used even
// when allowed.
TEST(ComposeMessage, EightBitOnlyWhenOfferedAndLinesFit) {
  MailContent c;
  c.from = "s@example.org";
  c.to = "t@example.org";
  c.text = "Grüße";
  ComposeOptions o;
  o.allow8bit = true;
  EXPECT_TRUE(ComposeMessage(c, o).eightBit);
  EXPECT_NE(ComposeMessage(c, o).data.find("Content-Transfer-Encoding: 8bit"), std::string::npos);
  o.allow8bit = false;
  EXPECT_FALSE(ComposeMessage(c, o).eightBit);
  EXPECT_NE(ComposeMessage(c, o).data.find("Content-Transfer-Encoding: quoted-printable"), std::string::npos);
  o.allow8bit = true;
  c.text = std::string(999, 'a');
  EXPECT_FALSE(ComposeMessage(c, o).eightBit) << "a line over 998 bytes";
}

}  // namespace
}  // namespace qpx::mail
