#pragma once
// The encodings a mail message is written in: Base64 bodies, quoted-printable text, folded
// encoded words for header texts, RFC 2231 parameters for file names, and the SMTP data
// transparency (every line that starts with "." gets one more).
#include <cstddef>
#include <string>
#include <string_view>

namespace qpx::mail {

// Base64 of `data`; with `lineLength` > 0, lines of that many characters, each ended by CR LF.
std::string Base64(std::string_view data, std::size_t lineLength = 0);
// Appends the Base64 body of `data` in 76-character lines ended by CR LF.
void AppendBase64Lines(std::string& out, std::string_view data);

// Bare CR, bare LF and CR LF all become CR LF.
std::string NormaliseLineEnds(std::string_view text);
// The longest line of CR LF text in bytes (ends not counted).
std::size_t LongestLine(std::string_view crlfText);
// Quoted-printable of CR LF text (lines of at most 76 characters, soft breaks where needed).
std::string QuotedPrintable(std::string_view crlfText);

// A header text as encoded words of at most 75 characters, never splitting a UTF-8 character,
// folded onto continuation lines ("\r\n "). Empty text gives nothing.
std::string EncodedWords(std::string_view utf8);

// `name="value"` for plain ASCII values, else `name*=utf-8''...` (split into `name*0*=...;
// name*1*=...` continuations when long), each piece on its own folded line.
std::string MimeParameter(std::string_view name, std::string_view utf8Value);

// CR LF text made safe for DATA: a "." gets doubled at the start of every line.
std::string DotStuff(std::string_view crlfText);

// The media type for a file name's extension; "application/octet-stream" when unknown.
std::string MediaTypeOf(std::string_view fileName);

// True for any byte below 0x20 and for DEL.
bool HasControlCharacters(std::string_view text) noexcept;

}  // namespace qpx::mail
