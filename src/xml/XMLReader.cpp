/*
 * Reads XML from a Stream in 64 KiB blocks and builds TqpxXMLItem trees from it. ReadTag finds the
 * next tag and skips text and comments, SplitTag cuts a tag into its name and attribute text, and
 * ReadRootItem builds one element with its subtree using an explicit stack. ReadHeader sets
 * OldFormat, and SplitTag reads it to decide whether attribute text goes through Cp1252ToUtf8.
 * Positions are kept as bufferStart_ plus pos_. Lines are counted as the buffer is consumed, but
 * only when reading starts at offset 0; errors recount line and column from the stream start, and
 * the destructor seeks the stream back to the first unconsumed byte.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/AsciiCase.h"
#include "platform/Texts.h"
#include "xml/XML.h"

namespace qpx {

namespace {

// Size of each stream read and of the scratch buffer in RaiseAt; a tag that runs past the end of
// the filled buffer is gathered in raw_ instead.
constexpr std::size_t kReadBlock = 64 * 1024;

// True when no byte has the high bit set, in which case the text is taken without conversion.
inline bool IsAscii(std::string_view s) noexcept {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Bytes that end a tag name in SplitTag: everything before the first of them is the name.
inline bool IsNameEnd(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Position of the unload mark `ld="0"` (any case) preceded by a blank or the start of the text.
std::size_t FindUnloadMark(std::string_view text) noexcept {
  static constexpr std::string_view kMark = "ld=\"0\"";
  // Searches for the `="0"` tail and then checks the two bytes before it. In `a="1" ld="0"` the
  // tail is at 8, so p is 6; byte 5 is a blank, so 6 is returned. A hit at q < 2 has no room for
  // the two letters and is passed over.
  for (std::size_t from = 0;;) {
    std::size_t q = text.find("=\"0\"", from);
    if (q == std::string_view::npos || q < 2) {
      if (q == std::string_view::npos) return q;
      from = q + 1;
      continue;
    }
    std::size_t p = q - 2;
    if ((p == 0 || text[p - 1] == ' ') && SameText(text.substr(p, kMark.size()), kMark)) return p;
    from = q + 1;
  }
}

// Makes a tag name fit for an error message: at most 64 bytes, control bytes shown as '?', and
// "..." appended when the name was cut.
std::string Describe(std::string_view name) {
  std::string s;
  for (char c : name.substr(0, 64)) s += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
  if (name.size() > 64) s += "...";
  return s;
}

}  // namespace

TqpxInvalidXMLException::TqpxInvalidXMLException(std::string fileName, std::int64_t offset, std::int64_t line,
                                                 std::int64_t column, std::string detail)
    : FormatError("SInvalidFileFormat",
                  [&] {
                    std::string where;
                    if (!fileName.empty()) where = "\"" + fileName + "\"";
                    if (line > 0) {
                      if (!where.empty()) where += ", ";
                      where += "line " + std::to_string(line) + ", column " + std::to_string(column);
                    }
                    if (offset >= 0) {
                      if (line > 0) where += " (offset " + std::to_string(offset) + ")";
                      else where += (where.empty() ? "" : ", ") + std::string("offset ") + std::to_string(offset);
                    }
                    std::string text = Tr("SInvalidFileFormat", "Invalid file format");
                    if (!where.empty()) text += ": " + where;
                    if (!detail.empty()) text += ": " + detail;
                    return text;
                  }()),
      fileName_(std::move(fileName)),
      offset_(offset),
      line_(line),
      column_(column),
      detail_(std::move(detail)) {}

// Reading starts at the stream's current position. Lines are counted only when that position is 0,
// because counting from a later start would give numbers that don't match the file.
TqpxXMLReader::TqpxXMLReader(Stream& stream, std::string fileName)
    : stream_(stream), fileName_(std::move(fileName)), buffer_(new char[kReadBlock]) {
  if (fileName_.empty()) fileName_ = stream.Name();
  start_ = stream.Position();
  bufferStart_ = start_;
  size_ = stream.Size();
  countLines_ = start_ == 0;
}

// Adds the newlines between buffer indexes counted_ and upTo to line_, and moves lineStart_ to the
// absolute offset just after the last of them. counted_ only grows within one buffer, so no byte
// is counted twice.
void TqpxXMLReader::CountLines(std::size_t upTo) noexcept {
  if (!countLines_ || upTo <= counted_) return;
  const char* b = buffer_.get() + counted_;
  const std::size_t n = upTo - counted_;
  if (const void* last = ::memrchr(b, '\n', n)) {
    line_ += std::count(b, b + n, '\n');
    lineStart_ = bufferStart_ + (static_cast<const char*>(last) - buffer_.get()) + 1;
  }
  counted_ = upTo;
}

// Reading runs ahead in whole blocks, so the stream is put back to bufferStart_ + pos_, the first
// byte not consumed, for the next reader; a destructor must not throw, so seek errors are dropped.
TqpxXMLReader::~TqpxXMLReader() {
  try {
    stream_.SetPosition(bufferStart_ + static_cast<std::int64_t>(pos_));
  } catch (...) {
    // A stream that cannot seek back any more has failed already; its own error was reported.
  }
}

// Counts the lines in the rest of the old buffer before it is replaced, then moves bufferStart_
// past that buffer. fill_ is zeroed before Read so that the buffer counts as empty if Read throws.
// Returns false at end of data.
bool TqpxXMLReader::Fill() {
  CountLines(fill_);
  counted_ = 0;
  bufferStart_ += static_cast<std::int64_t>(fill_);
  pos_ = 0;
  fill_ = 0;
  fill_ = stream_.Read(buffer_.get(), kReadBlock);
  return fill_ > 0;
}

void TqpxXMLReader::RaiseAt(std::int64_t offset, const std::string& detail) {
  // Line and column are counted only now, from the start of the stream.
  std::int64_t line = 0, column = 0;
  try {
    stream_.SetPosition(0);
    line = 1;
    std::int64_t lineStart = 0, done = 0;
    std::unique_ptr<char[]> buf(new char[kReadBlock]);
    while (done < offset) {
      std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kReadBlock, offset - done));
      std::size_t n = stream_.Read(buf.get(), want);
      if (n == 0) break;
      for (std::size_t i = 0; i < n; ++i)
        if (buf[i] == '\n') ++line, lineStart = done + static_cast<std::int64_t>(i) + 1;
      done += static_cast<std::int64_t>(n);
    }
    column = offset - lineStart + 1;
  } catch (...) {
    line = column = 0;
  }
  throw TqpxInvalidXMLException(fileName_, offset, line, column, detail);
}

// Reports the error at the first byte not yet consumed.
void TqpxXMLReader::RaiseException(const std::string& detail) {
  RaiseAt(bufferStart_ + static_cast<std::int64_t>(pos_), detail);
}

// Sets tag_ to the text between the next '<' and its '>', with both left out, and returns false
// when the data ends before any '<'. tag_ points into the buffer on the fast path and into raw_
// otherwise, so it is valid only until the next ReadTag.
bool TqpxXMLReader::ReadTag() {
  raw_.clear();
  tag_ = {};
  for (;;) {
    // 1. Skip everything up to '<'.
    for (;;) {
      if (pos_ >= fill_ && !Fill()) return false;
      const char* b = buffer_.get() + pos_;
      const void* lt = std::memchr(b, '<', fill_ - pos_);
      // No '<' in the rest of the buffer: the text is skipped and the next block is read, and Fill
      // counts the skipped lines.
      if (!lt) {
        pos_ = fill_;
        continue;
      }
      std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lt) - buffer_.get());
      tagStart_ = bufferStart_ + static_cast<std::int64_t>(at);
      pos_ = at + 1;
      // tagLine_ and tagColumn_ are set only while lines are counted, and both are clamped to 32
      // bits. CountLines stops at the '<', so lineStart_ is the start of the tag's own line.
      if (countLines_) {
        CountLines(at);
        constexpr std::int64_t kMax = UINT32_MAX;
        tagLine_ = static_cast<std::uint32_t>(std::min(line_, kMax));
        tagColumn_ = static_cast<std::uint32_t>(std::min(tagStart_ - lineStart_ + 1, kMax));
      }
      break;
    }
    // Most tags lie wholly in the buffer: take them in place.
    {
      const char* b = buffer_.get() + pos_;
      std::size_t avail = fill_ - pos_;
      const void* gt = std::memchr(b, '>', avail);
      if (gt) {
        std::size_t len = static_cast<std::size_t>(static_cast<const char*>(gt) - b);
        // A comment may hold '>' before its "-->", and a '<' inside a tag is an error that the
        // slow path reports with its offset, so neither case is taken in place.
        bool comment = len >= 3 && b[0] == '!' && b[1] == '-' && b[2] == '-';
        if (!comment && !std::memchr(b, '<', len)) {
          tag_ = std::string_view(b, len);
          pos_ += len + 1;
          return true;
        }
      }
    }
    // 2. The first three bytes decide whether this is a comment.
    bool closed = false;
    // Read byte by byte because the first three bytes may straddle a refill; a '>' among them
    // closes a short tag such as `<a>` that was cut by the buffer end.
    while (raw_.size() < 3) {
      if (pos_ >= fill_ && !Fill())
        RaiseAt(tagStart_, "end of data inside a tag, expected \">\"");
      char c = buffer_[pos_++];
      if (c == '>') {
        closed = true;
        break;
      }
      if (c == '<')
        RaiseAt(bufferStart_ + static_cast<std::int64_t>(pos_) - 1, "\"<\" inside a tag, expected \">\"");
      raw_ += c;
    }
    // Skips the comment up to a '>' that follows two dashes. The dashes of `<!--` itself don't
    // count, so `<!-->` does not end the comment. The search for the next tag then starts over.
    if (!closed && raw_ == "!--") {
      int dashes = 0;
      for (;;) {
        if (pos_ >= fill_ && !Fill()) RaiseAt(tagStart_, "end of data inside a comment, expected \"-->\"");
        char c = buffer_[pos_++];
        if (c == '-') {
          if (++dashes == 3) dashes = 0;
        } else if (c == '>' && dashes == 2) {
          break;
        } else {
          dashes = 0;
        }
      }
      raw_.clear();
      continue;
    }
    if (closed) {
      tag_ = raw_;
      return true;
    }
    // 3. The rest of the tag up to '>'.
    for (;;) {
      if (pos_ >= fill_ && !Fill()) RaiseAt(tagStart_, "end of data inside a tag, expected \">\"");
      const char* b = buffer_.get() + pos_;
      std::size_t avail = fill_ - pos_;
      const void* gt = std::memchr(b, '>', avail);
      std::size_t len = gt ? static_cast<std::size_t>(static_cast<const char*>(gt) - b) : avail;
      if (const void* lt = std::memchr(b, '<', len)) {
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lt) - buffer_.get());
        RaiseAt(bufferStart_ + static_cast<std::int64_t>(at), "\"<\" inside a tag, expected \">\"");
      }
      raw_.append(b, len);
      pos_ += len;
      if (gt) {
        ++pos_;
        tag_ = raw_;
        return true;
      }
    }
  }
}

// Drops one trailing blank, then splits at the first blank, tab, CR or LF: `item a="1" ` gives the
// name `item` and the text `a="1"`. The name is converted whenever it has a non-ASCII byte; the
// text is converted only when OldFormat is also set.
void TqpxXMLReader::SplitTag(std::string& name, std::string& text) const {
  std::string_view tag = tag_;
  if (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
  std::size_t blank = 0;
  while (blank < tag.size() && !IsNameEnd(tag[blank])) ++blank;
  std::string_view n = tag.substr(0, blank);
  std::string_view t = blank < tag.size() ? tag.substr(blank + 1) : std::string_view();
  if (IsAscii(n)) name.assign(n);
  else name = Cp1252ToUtf8(n);
  if (OldFormat && !IsAscii(t)) text = Cp1252ToUtf8(t);
  else text.assign(t);
}

// The first tag must start with `?xml`; when no tag is found at all, the error points at start_.
// OldFormat is set for version "1.0" with no standalone attribute.
void TqpxXMLReader::ReadHeader() {
  const bool found = ReadTag();
  if (!found || !tag_.starts_with("?xml"))
    RaiseAt(found ? tagStart_ : start_, "expected the header \"<?xml version=...?>\"");
  std::string_view h = tag_;
  std::size_t v = h.find("version=\"");
  OldFormat = v != std::string_view::npos && h.substr(v + 9, 3) == "1.0" &&
              h.find("standalone=") == std::string_view::npos;
}

// Reads one element into top, with its whole subtree, without recursion. Returns false when the
// first tag is a closing tag or the data has ended. When top already has a name but isn't Loaded,
// it is being read back: its start tag is only parsed, and its children are loaded into it.
bool TqpxXMLReader::ReadRootItem(TqpxXMLItem& top, bool readChildren) {
  enum class Kind { Closed, Complete, Open };
  std::string scratchName, scratchText;

  // Reads one start tag into `item` (or, for an unloaded item being read back, only checks it).
  auto begin = [&](TqpxXMLItem& item, bool discard) -> Kind {
    // The end of data counts as a closing tag; lastName_ is cleared so that checkClose lets it
    // pass.
    if (!ReadTag()) {
      lastName_.clear();
      if (!discard) item.Name.clear(), item.Text.clear();
      return Kind::Closed;
    }
    std::string& name = discard ? scratchName : item.Name;
    std::string& text = discard ? scratchText : item.Text;
    SplitTag(name, text);
    if (!discard) item.Line = tagLine_, item.Column = tagColumn_;
    // A closing tag, or a tag with an empty name: lastName_ keeps it for checkClose.
    if (name.empty() || name[0] == '/') {
      lastName_ = name;
      return Kind::Closed;
    }
    if (name.back() == '/') {
      name.pop_back();
      return Kind::Complete;
    }
    // A slash ending the attribute text, as in `a x="1" /`, is removed together with one blank
    // before it.
    if (!text.empty() && text.back() == '/') {
      text.pop_back();
      if (!text.empty() && text.back() == ' ') text.pop_back();
      return Kind::Complete;
    }
    return Kind::Open;
  };

  // The element's closing tag was read (or the data ended): check it and apply the unload mark.
  auto checkClose = [&](const std::string& name) {
    // The closing tag must be '/' plus the element name, in any case; an empty lastName_, which
    // comes from the end of data, passes.
    if (!lastName_.empty() && !(lastName_.size() == name.size() + 1 &&
                                SameText(std::string_view(lastName_).substr(1), name)))
      RaiseAt(tagStart_, "closing tag \"<" + Describe(lastName_) + ">\" does not match \"<" + Describe(name) +
                             ">\"");
  };
  // Removes the unload mark together with one blank: the blank before it, or the one after it when
  // the mark starts the text. `a="1" ld="0"` (mark at 6) loses 7 bytes from 5 and becomes `a="1"`.
  // Without readChildren, the item is then emptied and keeps Offset, the position where its
  // reading began.
  auto finish = [&](TqpxXMLItem& item, std::int64_t start) {
    checkClose(item.Name);
    std::size_t mark = FindUnloadMark(item.Text);
    if (mark != std::string::npos) {
      std::size_t len = 6;
      if (mark > 0) --mark, ++len;  // the blank before it
      else if (item.Text.size() > 6 && item.Text[6] == ' ') ++len;
      item.Text.erase(mark, len);
      if (!readChildren) {
        item.Unloadable = true;  // Clear then leaves it not Loaded
        item.Clear();
        item.Offset = start;
        item.inTempFile_ = false;
      }
    }
  };

  // A frame without an item stands for an element inside a subtree that is left unloaded: it is
  // parsed and checked, but nothing of it is kept.
  struct Frame {
    TqpxXMLItem* item;
    std::int64_t start;
    // Set when the element carries the unload mark and children aren't read; its children then get
    // frames without an item.
    bool skipChildren;
    // The element name of a frame without an item, kept for checking its closing tag.
    std::string skippedName;
  };
  auto leaveUnloaded = [&](const TqpxXMLItem& item) {
    return !readChildren && FindUnloadMark(item.Text) != std::string::npos;
  };

  // Position just after the previous tag, before any text ahead of the start tag; this becomes
  // Offset if the element is left unloaded.
  const std::int64_t topStart = bufferStart_ + static_cast<std::int64_t>(pos_);
  const bool discard = !top.Name.empty() && !top.Loaded;
  Kind k = begin(top, discard);
  if (k == Kind::Closed) return false;
  if (k == Kind::Complete) return true;

  std::vector<Frame> stack;
  std::unique_ptr<TqpxXMLItem> child;
  // An item being read back never skips its children.
  stack.push_back({&top, topStart, !discard && leaveUnloaded(top), {}});
  while (!stack.empty()) {
    const std::int64_t start = bufferStart_ + static_cast<std::int64_t>(pos_);
    const bool skipping = !stack.back().item || stack.back().skipChildren;
    // child is moved into the tree only when it is added. After a closing tag, or while skipping,
    // it is still here and is reused.
    if (!child) child = std::make_unique<TqpxXMLItem>();  // reused after a closing tag
    Kind ck = begin(*child, false);
    // Pops one level per closing tag; at end of data, every round pops one more frame until the
    // stack is empty.
    if (ck == Kind::Closed) {
      Frame f = std::move(stack.back());
      stack.pop_back();
      if (f.item) finish(*f.item, f.start);
      else checkClose(f.skippedName);
      continue;
    }
    // Inside an unloaded subtree nothing is kept. Only open elements get a frame, so that their
    // closing tags are still matched.
    if (skipping) {
      if (ck == Kind::Open) stack.push_back({nullptr, start, false, child->Name});
      continue;
    }
    // Self-closed children are added but get no frame, so finish never runs for them.
    TqpxXMLItem* added = stack.back().item->AddItem(std::move(child));
    if (ck == Kind::Open) stack.push_back({added, start, leaveUnloaded(*added), {}});
  }
  return true;
}

}  // namespace qpx
