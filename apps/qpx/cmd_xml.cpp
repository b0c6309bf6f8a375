// qpx xml format: reads an XML document and writes it again in the system's layout.
#include <filesystem>
#include <ostream>

#include "Command.h"
#include "platform/Stream.h"
#include "xml/XML.h"

namespace qpx::cli {

namespace {

// Forwards the writer's output to an std::ostream (standard output).
class OStreamStream : public Stream {
public:
  explicit OStreamStream(std::ostream& out) : out_(out) {}
  using Stream::Write;
  std::size_t Read(void*, std::size_t) override { return 0; }
  void Write(const void* buffer, std::size_t count) override {
    out_.write(static_cast<const char*>(buffer), static_cast<std::streamsize>(count));
    if (!out_) throw StreamError("SStreamError", "Cannot write to standard output");
    written_ += static_cast<std::int64_t>(count);
  }
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    if (offset == 0 && origin != SeekOrigin::Begin) return written_;
    throw StreamError("SStreamError", "Standard output cannot seek");
  }
  std::int64_t Size() override { return written_; }
  void SetSize(std::int64_t) override { throw StreamError("SStreamError", "Standard output cannot be resized"); }
  std::string Name() const override { return "standard output"; }

private:
  std::ostream& out_;
  std::int64_t written_ = 0;
};

}  // namespace

int RunXmlFormat(Args& args, std::ostream& out, std::ostream&) {
  const bool noIndent = args.Flag("no-indent");
  std::vector<std::string> files = args.Positional();
  if (files.empty()) throw UsageError{"missing input file"};
  if (files.size() > 2) throw UsageError{"too many arguments"};

  TqpxXMLDocument doc;
  // Partial loading keeps unloadable subtrees on disk and writes them back with their mark.
  doc.LoadFromFile(files[0]);
  doc.AutoIndent = !noIndent;
  if (files.size() == 1) {
    OStreamStream s(out);
    doc.SaveToStream(s);
    out.flush();
    return kOk;
  }
  // A unique temporary name beside OUT, renamed only when complete (OUT may also be IN).
  AtomicFileWriter w(files[1]);
  doc.SaveToStream(w.GetStream());
  w.Commit();
  return kOk;
}

}  // namespace qpx::cli
