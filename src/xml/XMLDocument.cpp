/*
 * Writes item trees as XML through a buffered writer and ties a document's root to the streams
 * that hold its unloaded subtrees. An unloaded item keeps only its Offset and inTempFile_;
 * StreamOf turns them into either the stream handed over by a partial load or the temporary file
 * that UnloadItem appends to. LoadItem and UnloadItem move subtrees between memory and those
 * streams. WriteRootItem, given a Document, loads such subtrees only while writing them and clears
 * them again. A borrowed load stream must outlive this use, that is until Clear, the next load or
 * destruction.
 */
#include <algorithm>
#include <filesystem>

#include "xml/XML.h"

namespace qpx {

namespace {

// The buffer goes to the stream once it grows past this many bytes; the extra 4096 reserved lets a
// line appended past the limit fit without reallocating in most cases.
constexpr std::size_t kFlushAt = 64 * 1024;
// Indenting stops at this depth: two blanks per level would make the layout of a deeply nested
// document grow with the square of its depth.
constexpr std::size_t kMaxIndentDepth = 32;
constexpr std::string_view kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";
// Written after the attribute text of every Unloadable item, so that a later partial load can
// leave that subtree in its stream.
constexpr std::string_view kUnloadMark = " ld=\"0\"";

inline bool IsAscii(std::string_view s) noexcept {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Restores a stream's position when it goes out of scope.
class PositionGuard {
public:
  explicit PositionGuard(Stream& s) : s_(s), pos_(s.Position()) {}
  ~PositionGuard() {
    try {
      s_.SetPosition(pos_);
    } catch (...) {
    }
  }

private:
  Stream& s_;
  std::int64_t pos_;
};

}  // namespace

// ---- Writer -------------------------------------------------------------------------------------

TqpxXMLWriter::TqpxXMLWriter(Stream& stream, bool autoIndent) : AutoIndent(autoIndent), stream_(stream) {
  buffer_.reserve(kFlushAt + 4096);
}

TqpxXMLWriter::~TqpxXMLWriter() {
  try {
    Flush();
  } catch (...) {
  }
}

void TqpxXMLWriter::Flush() {
  if (buffer_.empty()) return;
  std::string pending;
  pending.swap(buffer_);
  buffer_.reserve(kFlushAt + 4096);
  stream_.Write(pending.data(), pending.size());
}

inline void TqpxXMLWriter::Put(std::string_view s) {
  buffer_.append(s);
  if (buffer_.size() > kFlushAt) Flush();
}

void TqpxXMLWriter::WriteHeader() {
  Put(kHeader);
  if (AutoIndent) Put("\r\n");
}

void TqpxXMLWriter::WriteRootItem(TqpxXMLItem& rootItem) {
  // One frame per open element whose children are being written. next is the index of the next
  // child to write. unloadAfter marks an item loaded only for writing, which is cleared after its
  // closing tag. The explicit stack keeps depth off the call stack.
  struct Frame {
    TqpxXMLItem* item;
    std::size_t next;
    std::size_t depth;
    bool unloadAfter;
  };
  std::vector<Frame> stack;

  auto name = [](const TqpxXMLItem& item) {
    return IsAscii(item.Name) ? item.Name : Utf8ToCp1252(item.Name);
  };
  auto indent = [&](std::size_t depth) {
    if (AutoIndent && depth) buffer_.append(2 * std::min(depth, kMaxIndentDepth), ' ');
  };
  auto endLine = [&] {
    if (AutoIndent) buffer_ += "\r\n";
    if (buffer_.size() > kFlushAt) Flush();
  };
  // Writes one element's start (or whole line when childless); true when children follow.
  auto open = [&](TqpxXMLItem& item, std::size_t depth) {
    bool unloadAfter = false;
    // An unloaded item whose stream is missing is written as an empty element that still carries
    // the ld mark.
    if (item.Unloadable && !item.Loaded && Document && Document->StreamOf(item)) {
      Document->LoadItem(item);
      unloadAfter = true;
    }
    indent(depth);
    buffer_ += '<';
    buffer_ += name(item);
    if (!item.Text.empty()) {
      if (item.Text[0] != ' ') buffer_ += ' ';
      buffer_ += item.Text;
    }
    if (item.Unloadable) buffer_ += kUnloadMark;
    if (item.Count() > 0) {
      buffer_ += '>';
      endLine();
      stack.push_back({&item, 0, depth, unloadAfter});
      return;
    }
    if (!item.Value.empty()) {
      buffer_ += '>';
      buffer_ += item.Value;
      buffer_ += "</";
      buffer_ += name(item);
      buffer_ += '>';
    } else {
      buffer_ += "/>";
    }
    endLine();
    if (unloadAfter) item.Clear();
  };

  open(rootItem, 0);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.item->Count()) {
      // next is advanced here, before open can push a frame and reallocate the vector that f
      // refers to.
      TqpxXMLItem& child = (*f.item)[f.next++];
      std::size_t depth = f.depth + 1;
      open(child, depth);  // may grow the stack: f is not used after this
      continue;
    }
    Frame done = f;
    stack.pop_back();
    indent(done.depth);
    buffer_ += "</";
    buffer_ += name(*done.item);
    buffer_ += '>';
    endLine();
    // Clear drops the reloaded children and, because the item is Unloadable, sets Loaded back to
    // false.
    if (done.unloadAfter) done.item->Clear();
  }
  Flush();
}

// ---- Document -----------------------------------------------------------------------------------

TqpxXMLDocument::TqpxXMLDocument() : root_(std::make_unique<TqpxXMLItem>()) {}

TqpxXMLDocument::~TqpxXMLDocument() {
  root_.reset();
  ReleaseStreams();
}

void TqpxXMLDocument::ReleaseStreams() {
  tempStream_.reset();  // created unlinked: closing it is all that is left to do
  tempFile_.clear();
  ownedLoadStream_.reset();
  loadStream_ = nullptr;
  loadFileName_.clear();
}

void TqpxXMLDocument::Clear() {
  root_->Clear();
  ReleaseStreams();
}

Stream* TqpxXMLDocument::StreamOf(const TqpxXMLItem& item) const noexcept {
  return item.inTempFile_ ? static_cast<Stream*>(tempStream_.get()) : loadStream_;
}

void TqpxXMLDocument::LoadImpl(Stream& stream, bool allowPartialLoading, const std::string& fileName) {
  // Resets the root to a blank, loaded, non-unloadable item so nothing of the previous document
  // survives the reload.
  TqpxXMLItem& r = *root_;
  r.Clear();
  r.Name.clear();
  r.Text.clear();
  r.Value.clear();
  r.Unloadable = false;
  r.Loaded = true;
  r.Offset = 0;
  OldVersion = false;
  if (allowPartialLoading) {
    // Items left unloaded refer to this stream from now on, also after a failed load.
    loadStream_ = &stream;
    loadFileName_ = fileName.empty() ? stream.Name() : fileName;
  }
  TqpxXMLReader reader(stream, fileName);
  reader.ReadHeader();
  OldVersion = reader.OldFormat;
  reader.ReadRootItem(r, !allowPartialLoading);
}

void TqpxXMLDocument::LoadFromStream(Stream& stream, bool allowPartialLoading, const std::string& fileName) {
  ReleaseStreams();
  LoadImpl(stream, allowPartialLoading, fileName);
}

void TqpxXMLDocument::LoadFromStream(std::unique_ptr<Stream> stream, bool allowPartialLoading,
                                     const std::string& fileName) {
  ReleaseStreams();
  // The reference is taken before the move. Without partial loading the unique_ptr keeps the
  // stream, which is closed when this call returns.
  Stream& s = *stream;
  if (allowPartialLoading) ownedLoadStream_ = std::move(stream);
  LoadImpl(s, allowPartialLoading, fileName);
}

void TqpxXMLDocument::SaveToStream(Stream& stream) {
  TqpxXMLWriter writer(stream, AutoIndent);
  // With Document set, unloaded subtrees are read back and written out instead of appearing as
  // empty elements.
  writer.Document = this;
  writer.WriteHeader();
  writer.WriteRootItem(*root_);
  writer.Flush();
}

void TqpxXMLDocument::LoadFromFile(const std::string& fileName) {
  LoadFromStream(std::make_unique<FileStream>(fileName, FileStream::Mode::Read), true, fileName);
}

void TqpxXMLDocument::SaveToFile(const std::string& fileName) {
  std::string written;
  {
    AtomicFileWriter out(fileName, fileName + ".tmp");
    SaveToStream(out.GetStream());
    // Renaming over the target replaces it in one step; old readers keep the old file's content.
    out.Commit();
    // A device or FIFO cannot be read back: the document keeps its streams.
    if (out.WritesThrough()) return;
    // Copied while the writer still exists. The document then drops its old streams and reloads
    // the saved file with partial loading, so unloaded items refer to the new file.
    written = out.TargetName();
  }
  ReleaseStreams();
  LoadFromFile(written);
}

void TqpxXMLDocument::LoadItem(TqpxXMLItem& item) {
  if (!item.Unloadable || item.Loaded) return;
  Stream* s = StreamOf(item);
  if (!s) return;
  PositionGuard guard(*s);
  s->SetPosition(item.Offset);
  TqpxXMLReader reader(*s, item.inTempFile_ ? tempFile_ : loadFileName_);
  // Subtrees in the temporary file were written by TqpxXMLWriter, so only those still in the load
  // stream follow the loaded document's old-format header.
  reader.OldFormat = !item.inTempFile_ && OldVersion;
  try {
    reader.ReadRootItem(item, true);
  } catch (...) {
    item.Clear();  // back to unloaded, without a half-read subtree
    throw;
  }
  item.Loaded = true;
}

void TqpxXMLDocument::UnloadItem(TqpxXMLItem& item) {
  if (!item.Loaded || !item.Unloadable) return;
  if (!tempStream_) {
    tempStream_ = FileStream::CreateTemporary(TempDir, "qpxxml", true);
    tempFile_ = tempStream_->FileName();
  }
  PositionGuard guard(*tempStream_);
  // Each unload appends at the end, and earlier copies of a subtree stay in the file; the end
  // position becomes the item's Offset.
  std::int64_t offset = tempStream_->Seek(0, SeekOrigin::End);
  {
    TqpxXMLWriter writer(*tempStream_, false);
    writer.Document = this;
    writer.WriteRootItem(item);
    writer.Flush();
  }
  item.Clear();
  item.Offset = offset;
  item.inTempFile_ = true;
}

}  // namespace qpx
