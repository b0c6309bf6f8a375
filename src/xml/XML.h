#pragma once
// The XML document model behind templates, prepared reports, string tables, style files and grammars.
// Not a general XML processor: an element keeps its attributes as one raw (escaped) text that is
// searched on demand, character data between tags is skipped, comments are the only markup skipped.
// Large documents load partially: marked subtrees (` ld="0"`) stay in the backing stream until
// LoadItem, and subtrees can be moved out of memory into a temporary file with UnloadItem.
//
// Strings are UTF-8. Element names and old-format attribute text are read in Windows-1252.
// No operation recurses on the depth of the tree: a million nested elements read, write and free.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "platform/Stream.h"

namespace qpx {

class TqpxXMLDocument;

// Malformed XML: the text starts with "Invalid file format" and says where and what was expected.
class TqpxInvalidXMLException : public FormatError {
public:
  TqpxInvalidXMLException(std::string fileName, std::int64_t offset, std::int64_t line, std::int64_t column,
                          std::string detail);
  const std::string& FileName() const noexcept { return fileName_; }
  std::int64_t Offset() const noexcept { return offset_; }  // byte offset in the stream, -1 unknown
  std::int64_t Line() const noexcept { return line_; }      // 1-based, 0 when unknown
  std::int64_t Column() const noexcept { return column_; }  // 1-based byte column, 0 when unknown
  const std::string& Detail() const noexcept { return detail_; }

private:
  std::string fileName_;
  std::int64_t offset_, line_, column_;
  std::string detail_;
};

// One element. Owns its children; destroying an item destroys its subtree (without recursion).
class TqpxXMLItem {
public:
  TqpxXMLItem() = default;
  explicit TqpxXMLItem(std::string name) : Name(std::move(name)) {}
  virtual ~TqpxXMLItem();
  TqpxXMLItem(const TqpxXMLItem&) = delete;
  TqpxXMLItem& operator=(const TqpxXMLItem&) = delete;

  std::string Name;   // element name
  std::string Text;   // raw attribute text, escaped: `Name="Memo1" Left="10"`
  std::string Value;  // content written between the tags of a childless element; never read
  bool Loaded = true;        // false while the subtree lives only in a backing stream
  bool Unloadable = false;   // the subtree may be kept out of memory
  bool Modified = false;     // free for users; the document never touches it
  // Where the start tag was read, for messages: 1-based line and byte column, 0 when unknown
  // (built in memory, or read back from the middle of a stream). Placed to fill padding.
  std::uint32_t Line = 0;
  std::int64_t Offset = 0;   // where the subtree starts in its backing stream
  void* Data = nullptr;      // free for users; the document never touches it
  std::uint32_t Column = 0;

  TqpxXMLItem* Parent() const noexcept { return parent_; }
  // The topmost item above this one (itself when it has no parent).
  TqpxXMLItem* Root() noexcept;

  std::size_t Count() const noexcept { return items_.size(); }
  // Child by 0-based index; std::out_of_range when outside.
  TqpxXMLItem& operator[](std::size_t index) const;
  TqpxXMLItem* Items(std::size_t index) const { return &(*this)[index]; }

  // Destroys every child (first to last) and, if Unloadable, clears Loaded. Name, Text, Value stay.
  void Clear();

  // Creates a child, appends it through AddItem and returns it.
  TqpxXMLItem* Add();
  TqpxXMLItem* Add(std::string name);
  // Appends an item that has no owner yet.
  virtual TqpxXMLItem* AddItem(std::unique_ptr<TqpxXMLItem> item);
  // Moves an item that belongs to a parent (possibly this one: it then goes to the end) to the end
  // of this item's children. An item without a parent, this item itself or one of its ancestors
  // throws std::logic_error.
  TqpxXMLItem* AddItem(TqpxXMLItem* item);
  // AddItem, then moves the item from the end to `index` (clamped to the end).
  TqpxXMLItem* InsertItem(std::size_t index, std::unique_ptr<TqpxXMLItem> item);
  TqpxXMLItem* InsertItem(std::size_t index, TqpxXMLItem* item);
  // Takes this item out of its parent and hands it to the caller (nullptr without a parent).
  std::unique_ptr<TqpxXMLItem> Detach();
  // Destroys the child at `index`.
  void Delete(std::size_t index);

  // Index of the first child whose name equals `name` ignoring ASCII case, or -1.
  long Find(std::string_view name) const noexcept;
  // That child, or a new child named `name` appended at the end.
  TqpxXMLItem* FindItem(std::string_view name);
  long IndexOf(const TqpxXMLItem* item) const noexcept;

  // Attribute access on Text; names compare with ASCII case folding. An attribute matches only where
  // a blank or the start of Text precedes its name and `="` follows it.
  std::string GetProp(std::string_view name) const;   // unescaped value, empty when absent
  void SetProp(std::string_view name, std::string_view value);  // keeps the attribute's place
  bool PropExists(std::string_view name) const noexcept;
  void DeleteProp(std::string_view name);
  // The raw (still escaped) value without copying; empty, and *found false, when absent.
  std::string_view GetRawProp(std::string_view name, bool* found = nullptr) const noexcept;

  virtual void SetData(std::string name, std::string text, std::string value);

private:
  friend class TqpxXMLReader;
  friend class TqpxXMLDocument;
  // Which backing stream holds an unloaded subtree: the stream handed over by a partial load (false)
  // or the document's own temporary file (true).
  bool inTempFile_ = false;
  TqpxXMLItem* parent_ = nullptr;
  std::vector<std::unique_ptr<TqpxXMLItem>> items_;
};

// Reads tags and elements from a stream. Gives unread buffered bytes back on destruction.
class TqpxXMLReader {
public:
  // `fileName` only names the source in error messages.
  explicit TqpxXMLReader(Stream& stream, std::string fileName = {});
  ~TqpxXMLReader();
  TqpxXMLReader(const TqpxXMLReader&) = delete;
  TqpxXMLReader& operator=(const TqpxXMLReader&) = delete;

  // Reads the first tag, which must start with "?xml"; sets OldFormat for a version="1.0" header
  // without standalone=.
  void ReadHeader();
  // Reads one element with its subtree into `item`. With `readChildren` false, elements marked
  // ` ld="0"` are left unloaded (Offset set). Returns false when a closing tag or the end of the
  // data came instead of an element.
  bool ReadRootItem(TqpxXMLItem& item, bool readChildren = true);
  [[noreturn]] void RaiseException(const std::string& detail = {});

  std::int64_t Position() const noexcept { return bufferStart_ + static_cast<std::int64_t>(pos_); }
  std::int64_t Size() const noexcept { return size_; }
  bool OldFormat = false;

private:
  // Reads the next tag into tag_ (the bytes between < and >, comments skipped); false at the end of
  // the data outside a tag. tag_ points into the buffer, or into raw_ for a tag that crossed it.
  bool ReadTag();
  bool Fill();
  [[noreturn]] void RaiseAt(std::int64_t offset, const std::string& detail);
  void SplitTag(std::string& name, std::string& text) const;

  Stream& stream_;
  std::string fileName_;
  std::unique_ptr<char[]> buffer_;
  std::size_t fill_ = 0;     // bytes in buffer_
  std::size_t pos_ = 0;      // next unread byte in buffer_
  std::int64_t bufferStart_ = 0;  // stream position of buffer_[0]
  std::int64_t start_ = 0;   // stream position when the reader was created
  std::int64_t size_ = 0;
  // Counts the line breaks in buffer_ before `upTo` not counted yet.
  void CountLines(std::size_t upTo) noexcept;
  std::string raw_;          // a tag assembled across buffer refills
  std::string_view tag_;     // the tag read last; valid until the next read
  std::int64_t tagStart_ = 0;     // offset of its "<"
  // Lines are counted only when reading starts at the beginning of the stream.
  bool countLines_ = false;
  std::size_t counted_ = 0;       // line breaks in buffer_ before this index are counted
  std::int64_t line_ = 1;         // line at buffer_[counted_]
  std::int64_t lineStart_ = 0;    // stream offset where that line starts
  std::uint32_t tagLine_ = 0, tagColumn_ = 0;  // of the tag read last; 0 when not counted
  std::string lastName_;     // name of the tag read last
  friend class TqpxXMLDocument;
};

// Writes the header and elements in the system's layout (see TqpxXMLDocument::SaveToStream).
class TqpxXMLWriter {
public:
  explicit TqpxXMLWriter(Stream& stream, bool autoIndent = false);
  ~TqpxXMLWriter();  // flushes what is left, ignoring errors (call Flush to see them)
  TqpxXMLWriter(const TqpxXMLWriter&) = delete;
  TqpxXMLWriter& operator=(const TqpxXMLWriter&) = delete;

  void WriteHeader();
  // Writes the item and its subtree and flushes. Unloaded items are read back from Document's
  // backing streams (when Document is set), written, and unloaded again.
  void WriteRootItem(TqpxXMLItem& item);
  void Flush();

  bool AutoIndent = false;
  TqpxXMLDocument* Document = nullptr;

private:
  void Put(std::string_view s);
  Stream& stream_;
  std::string buffer_;
};

class TqpxXMLDocument {
public:
  TqpxXMLDocument();
  ~TqpxXMLDocument();
  TqpxXMLDocument(const TqpxXMLDocument&) = delete;
  TqpxXMLDocument& operator=(const TqpxXMLDocument&) = delete;

  TqpxXMLItem& Root() noexcept { return *root_; }
  const TqpxXMLItem& Root() const noexcept { return *root_; }
  bool AutoIndent = false;
  std::string TempDir;      // folder for the temporary file; empty: the system's temporary folder
  bool OldVersion = false;  // the last loaded document had an old-format header

  // Clears the root and releases the backing streams and the temporary file.
  void Clear();
  // Reads a document. With partial loading `stream` becomes the backing stream (used until Clear, the
  // next load or destruction) and ` ld="0"` subtrees stay unloaded in it: the unique_ptr form hands
  // the stream over, the reference form leaves it with the caller, who keeps it alive meanwhile.
  // `fileName` only names the source in error messages. On error the items read so far stay.
  void LoadFromStream(Stream& stream, bool allowPartialLoading = false, const std::string& fileName = {});
  void LoadFromStream(std::unique_ptr<Stream> stream, bool allowPartialLoading, const std::string& fileName = {});
  void SaveToStream(Stream& stream);
  // Opens the file for reading and loads it with partial loading; the file stays open.
  void LoadFromFile(const std::string& fileName);
  // Writes through FileName + ".tmp", renames it over FileName and loads the new file again.
  void SaveToFile(const std::string& fileName);
  // Reads an unloaded subtree back from its backing stream.
  void LoadItem(TqpxXMLItem& item);
  // Moves a loaded, unloadable item's subtree to the end of the temporary file and clears it.
  void UnloadItem(TqpxXMLItem& item);

  // The backing stream handed over by a partial load, else the temporary file's, else nullptr.
  Stream* TempStream() const noexcept { return loadStream_ ? loadStream_ : tempStream_.get(); }
  const std::string& TempFile() const noexcept { return tempFile_; }
  bool TempFileCreated() const noexcept { return tempStream_ != nullptr; }

private:
  friend class TqpxXMLWriter;
  void ReleaseStreams();
  void LoadImpl(Stream& stream, bool allowPartialLoading, const std::string& fileName);
  Stream* StreamOf(const TqpxXMLItem& item) const noexcept;
  std::unique_ptr<TqpxXMLItem> root_;
  Stream* loadStream_ = nullptr;            // handed over by a partial load
  std::unique_ptr<Stream> ownedLoadStream_;  // the same, when the document owns it
  std::unique_ptr<FileStream> tempStream_;  // our own temporary file
  std::string loadFileName_;
  std::string tempFile_;
};

// Makes text safe inside a double-quoted attribute: NUL, LF, CR, ", &, <, > become "&#N;".
std::string EscapeXMLValue(std::string_view s);
// The reverse: "&#N;" / "&#xH;" and &quot; &amp; &lt; &gt; are decoded; references that are not
// numbers or not valid code points stay as written.
std::string UnescapeXMLValue(std::string_view s);

// Windows-1252 <-> UTF-8 (the five unassigned bytes map to the C1 controls, so both ways are exact).
std::string Cp1252ToUtf8(std::string_view s);
// Characters outside the code page become '?'; invalid UTF-8 bytes too.
std::string Utf8ToCp1252(std::string_view s);

}  // namespace qpx
