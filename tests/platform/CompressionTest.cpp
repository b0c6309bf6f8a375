/*
 * These tests cover the compression layer in order: the checksums, one-shot Deflate and Inflate in
 * raw, zlib and gzip framing, the streaming Deflater and Inflater with flushes, and refusal of
 * damaged data. They then check the output caps and memory budget against a decompression bomb and
 * gzip member headers. Output is cross-checked by running python3 and the gzip program through
 * RunProgram on files in a private temporary directory.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/Checksum.h"
#include "platform/Compression.h"
#include "platform/Gzip.h"
#include "platform/MemoryBudget.h"
#include "platform/Stream.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
  // mkdtemp replaces the XXXXXX with a unique suffix and creates the directory. The destructor
  // removes it with everything in it.
  TempDir() {
    char tmpl[] = "/tmp/qpx-z-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return (path_ / name).string();
  }
  std::string Get(const std::string& name) const {
    std::ifstream f(path_ / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  const fs::path& Path() const { return path_; }

private:
  fs::path path_;
};

// Text that compresses like a template: repeated markup with varying numbers.
std::string SampleText(std::size_t size) {
  std::string s;
  // Lines are appended until the text reaches the requested size, then cut to exactly that size. A
  // size of 0 gives an empty string.
  for (int i = 0; s.size() < size; ++i)
    s += "  <TqpxMemoView Name=\"Memo" + std::to_string(i) + "\" Left=\"" + std::to_string(i * 37 % 1000) +
         "\" Text=\"[Customers.&#34;Company&#34;]\"/>\r\n";
  s.resize(size);
  return s;
}

// The script runs with -c, so the extra arguments arrive as sys.argv[1] onward.
test::RunResult Python(const std::string& script, const std::vector<std::string>& args = {}) {
  std::vector<std::string> all = {"-c", script};
  all.insert(all.end(), args.begin(), args.end());
  return test::RunProgram("/usr/bin/python3", all);
}

TEST(Checksum, MatchesTheCheckValues) {
  // These are the published check values, and empty input gives each algorithm's start value: 0
  // for CRC-32 and 1 for Adler-32.
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Adler32("Wikipedia"), 0x11E60398u);
  EXPECT_EQ(Adler32(""), 1u);
  // The second argument continues a running checksum, so checksumming in pieces matches
  // checksumming the whole.
  EXPECT_EQ(Crc32("6789", Crc32("12345")), 0xCBF43926u);
  EXPECT_EQ(Adler32("pedia", Adler32("Wiki")), 0x11E60398u);
}

TEST(Compression, EveryFramingRoundTripsAndPythonReadsIt) {
  TempDir dir;
  // The sizes cover empty input, a single byte, one buffer's worth and several mebibytes.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{100000}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    std::string text = SampleText(size);
    dir.Put("plain", text);
    struct Case {
      ZFormat format;
      const char* python;  // how Python undoes it
    } cases[] = {{ZFormat::Raw, "zlib.decompress(d, -15)"},
                 {ZFormat::Zlib, "zlib.decompress(d)"},
                 {ZFormat::Gzip, "gzip.decompress(d)"}};
    for (const Case& c : cases) {
      for (int level : {0, 1, kDefaultCompression, 9}) {
        std::string packed = Deflate(text, c.format, level);
        EXPECT_EQ(Inflate(packed, c.format), text);
        // Every level must round-trip, but only level 9 is held to the ratio check and
        // cross-checked with Python, to keep the run short.
        if (level != 9) continue;
        if (size > 1000) {
          EXPECT_LT(packed.size(), size / 5);
        }
        dir.Put("packed", packed);
        // The script exits 3 when Python's decoding differs from the plain file, so any nonzero
        // code means a mismatch or a crash.
        test::RunResult r = Python(std::string("import zlib,gzip,sys\nd=open(sys.argv[1],'rb').read()\n"
                                               "sys.exit(0 if ") + c.python + " == open(sys.argv[2],'rb').read() else 3)",
                                   {(dir.Path() / "packed").string(), (dir.Path() / "plain").string()});
        EXPECT_EQ(r.exitCode, 0) << r.Output();
      }
    }
  }
}

TEST(Compression, StreamingInPiecesGivesTheSameData) {
  std::string text = SampleText(300000);
  // Written a byte, then odd-sized pieces, at a time.
  std::string packed;
  // The Deflater pushes output to the callback as it produces it, and BytesOut counts what the
  // callback received.
  Deflater d(ZFormat::Zlib, 6, [&](const char* p, std::size_t n) { packed.append(p, n); });
  d.Write(text.data(), 1);
  // A 4097-byte step never lines up with any power-of-two buffer size.
  for (std::size_t off = 1; off < text.size(); off += 4097) d.Write(text.data() + off, std::min<std::size_t>(4097, text.size() - off));
  d.Finish();
  EXPECT_EQ(d.BytesIn(), text.size());
  EXPECT_EQ(d.BytesOut(), packed.size());
  EXPECT_EQ(Inflate(packed, ZFormat::Zlib), text);

  std::string back;
  Inflater inf(ZFormat::Zlib, {}, [&](const char* p, std::size_t n) { back.append(p, n); });
  std::string tail = "TRAILING";
  std::string input = packed + tail;
  std::size_t used = 0;
  // Write returns how many input bytes it consumed. Once the stream ends, the rest of that
  // seven-byte chunk is not consumed, and the loop stops on Finished.
  for (std::size_t off = 0; off < input.size() && !inf.Finished(); off += 7) {
    std::size_t n = std::min<std::size_t>(7, input.size() - off);
    used += inf.Write(input.data() + off, n);
  }
  EXPECT_TRUE(inf.Finished());
  EXPECT_EQ(used, packed.size());  // the bytes after the stream are left alone
  EXPECT_EQ(back, text);

  // After a flush, everything written so far can be decoded from what the sink got.
  std::string soFar;
  Deflater flushing(ZFormat::Raw, 9, [&](const char* p, std::size_t n) { soFar.append(p, n); });
  std::string decoded;
  Inflater reader(ZFormat::Raw, {}, [&](const char* p, std::size_t n) { decoded.append(p, n); });
  // The same 1000 bytes go in once with a partial flush and once with a full flush. Clearing both
  // buffers each round means the reader gets only the new output and must yield only the new text.
  for (bool full : {false, true}) {
    flushing.Write(text.substr(0, 1000));
    flushing.Flush(full);
    reader.Write(soFar);
    soFar.clear();
    EXPECT_EQ(decoded, text.substr(0, 1000)) << full;
    decoded.clear();
  }

  // A stream leaves its position just after the compressed data.
  MemoryStream s("HEAD" + input);
  // Skipping the four-byte prefix leaves the stream at the compressed data. InflateStream returns
  // the count of decompressed bytes.
  s.SetPosition(4);
  std::string viaStream;
  EXPECT_EQ(InflateStream(s, [&](const char* p, std::size_t n) { viaStream.append(p, n); }, ZFormat::Zlib), text.size());
  EXPECT_EQ(viaStream, text);
  EXPECT_EQ(s.ReadToEnd(), tail);
}

TEST(Compression, DamagedDataIsRefusedWithItsOffset) {
  std::string packed = Deflate(SampleText(50000), ZFormat::Zlib);
  struct Case {
    const char* what;
    std::string bytes;
    ZFormat format;
  } cases[] = {
      {"truncated", packed.substr(0, packed.size() / 2), ZFormat::Zlib},
      {"bad header", std::string("\x78\x00", 2) + packed.substr(2), ZFormat::Zlib},
      {"bad adler", packed.substr(0, packed.size() - 1) + char(packed.back() ^ 1), ZFormat::Zlib},
      {"garbage", std::string(100, '\xFF'), ZFormat::Raw},
      {"trailing bytes", packed + "x", ZFormat::Zlib},
      {"empty", "", ZFormat::Gzip},
  };
  for (const Case& c : cases) {
    try {
      Inflate(c.bytes, c.format);
      ADD_FAILURE() << c.what << " accepted";
    } catch (const CompressionError& e) {
      EXPECT_NE(std::string(e.what()).find("compressed offset"), std::string::npos) << c.what << ": " << e.what();
      // The offset where decoding stopped can be at most the input length.
      EXPECT_LE(e.Offset(), c.bytes.size()) << c.what;
    }
  }
}

TEST(Compression, BombsStopAtTheCapsAndTheBudget) {
  // 64 MiB of zeros in about 64 KB: the shape of a gzip bomb.
  std::string bomb;
  {
    // One mebibyte of zeros written 64 times compresses to well under 100000 bytes.
    Deflater d(ZFormat::Raw, 9, [&](const char* p, std::size_t n) { bomb.append(p, n); });
    std::string zeros(1 << 20, '\0');
    for (int i = 0; i < 64; ++i) d.Write(zeros);
    d.Finish();
  }
  ASSERT_LT(bomb.size(), 100000u);
  struct Case {
    const char* what;
    InflateLimits limits;
    const char* expected;
    std::uint64_t maxProduced;
  } cases[] = {
      {"absolute cap", {.maxOutput = 1 << 20}, "inflates beyond 1048576 bytes", 1 << 20},
      {"ratio cap", {.maxRatio = 100, .ratioFloor = 4 << 20}, "more than 100 times", (4 << 20) + (64 << 10)},
  };
  for (Case& c : cases) {
    std::uint64_t produced = 0;
    // limits.what names the data in the error message.
    c.limits.what = "the bomb";
    Inflater inf(ZFormat::Raw, c.limits, [&](const char*, std::size_t n) { produced += n; });
    try {
      inf.Write(bomb);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const CompressionLimitError& e) {
      EXPECT_NE(std::string(e.what()).find("the bomb"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
    EXPECT_LE(produced, c.maxProduced) << c.what;
  }
  // Ordinary text passes a ratio cap that stops the bomb.
  std::string text = SampleText(8 << 20);
  // The repetitive sample text compresses well, but it stays under a ratio of 100 and passes the
  // same kind of cap.
  InflateLimits strict{.maxRatio = 100, .ratioFloor = 1 << 20};
  EXPECT_EQ(Inflate(Deflate(text, ZFormat::Raw, 9), ZFormat::Raw, strict), text);

  // The budget: what is held is charged while it grows, and a breach names the holder.
  MemoryBudget budget(8 << 20);
  {
    // The charge is released when it leaves scope, which is why usage returns to 0 after this
    // block.
    MemoryCharge held("the inflated bomb", budget);
    InflateLimits charged{.charge = &held};
    try {
      Inflate(bomb, ZFormat::Raw, charged);
      ADD_FAILURE() << "budget not enforced";
    } catch (const MemoryLimitError& e) {
      EXPECT_NE(std::string(e.what()).find("the inflated bomb"), std::string::npos) << e.what();
    }
    // Charging as output grows stops the inflate before usage passes the 8 MiB budget.
    EXPECT_LE(budget.Used(), 8u << 20);
  }
  EXPECT_EQ(budget.Used(), 0u);
}

TEST(Gzip, MembersKeepNameAndTimeForGzipItself) {
  TempDir dir;
  std::string text = SampleText(200000);
  GzipHeader h;
  h.name = "report.xml";
  h.mtime = 1700000000;
  h.os = 3;
  std::string member = GzipCompress(text, h, 9);
  std::string file = dir.Put("x.gz", member);
  // gzip -t checks integrity only, and gzip -dc writes the decompressed data to standard output.
  EXPECT_EQ(test::RunProgram("/usr/bin/gzip", {"-t", file}).exitCode, 0);
  test::RunResult dc = test::RunProgram("/usr/bin/gzip", {"-dc", file});
  EXPECT_EQ(dc.exitCode, 0);
  EXPECT_TRUE(dc.out == text) << "gzip -dc differs";
  // gzip -N restores the stored name and time.
  ASSERT_EQ(test::RunProgram("/usr/bin/gzip", {"-d", "-N", file}).exitCode, 0);
  ASSERT_TRUE(fs::exists(dir.Path() / "report.xml"));
  EXPECT_EQ(dir.Get("report.xml"), text);
  struct stat st{};
  ASSERT_EQ(stat((dir.Path() / "report.xml").c_str(), &st), 0);
  // gzip -N takes the output name and modification time from the header, so the file's mtime
  // equals the stored value.
  EXPECT_EQ(st.st_mtime, 1700000000);

  GzipHeader back;
  EXPECT_EQ(GzipDecompress(member, {}, &back), text);
  EXPECT_EQ(back.name, "report.xml");
  EXPECT_EQ(back.mtime, 1700000000u);
  EXPECT_EQ(back.os, 3);
}

TEST(Gzip, ReadsForeignMembersAndRefusesDamagedOnes) {
  TempDir dir;
  std::string text = SampleText(70000);
  std::string file = dir.Put("plain", text);
  // Python writes a member with its own name and time.
  ASSERT_EQ(Python("import gzip,sys\n"
                   "with open(sys.argv[1],'rb') as f, open(sys.argv[2],'wb') as raw:\n"
                   "  g=gzip.GzipFile(filename='named.txt', mode='wb', fileobj=raw, mtime=1234567890)\n"
                   "  g.write(f.read()); g.close()",
                   {file, (dir.Path() / "py.gz").string()})
                .exitCode,
            0);
  std::string py = dir.Get("py.gz");
  GzipHeader h;
  EXPECT_EQ(GzipDecompress(py, {}, &h), text);
  EXPECT_EQ(h.name, "named.txt");
  EXPECT_EQ(h.mtime, 1234567890u);

  // Extra field, comment and a header CRC, built by hand.
  std::string deflate = Deflate(text, ZFormat::Raw);
  // A gzip header's flag byte 0x1E sets FHCRC, FEXTRA, FNAME and FCOMMENT. The extra field is a
  // little-endian length of 3 followed by "abc". Then come the zero-terminated name and comment.
  std::string head = std::string("\x1F\x8B\x08\x1E\0\0\0\0\0\x03", 10) + std::string("\x03\0abc", 5) +
                     std::string("n.txt\0", 6) + std::string("a comment\0", 10);
  // The header CRC is the low 16 bits of the CRC-32 of every header byte before it, stored
  // little-endian.
  std::uint32_t hcrc = Crc32(head) & 0xFFFF;
  std::string trailer;
  // The trailer holds the CRC-32 of the uncompressed data and then its length modulo 2^32, each in
  // little-endian order.
  for (std::uint32_t v : {Crc32(text), static_cast<std::uint32_t>(text.size())})
    for (int i = 0; i < 4; ++i) trailer += static_cast<char>((v >> (8 * i)) & 0xFF);
  std::string full = head + char(hcrc & 0xFF) + char(hcrc >> 8) + deflate + trailer;
  EXPECT_EQ(GzipDecompress(full, {}, &h), text);
  EXPECT_EQ(h.comment, "a comment");
  EXPECT_EQ(h.extra, "abc");
  EXPECT_TRUE(h.headerCrc);
  EXPECT_EQ(test::RunProgram("/usr/bin/gzip", {"-t", dir.Put("hand.gz", full)}).exitCode, 0);

  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"header crc", [&] { std::string b = full; b[head.size()] ^= 1; return b; }(), "header checksum"},
      {"data crc", [&] { std::string b = full; b[b.size() - 8] ^= 1; return b; }(), "CRC-32 mismatch"},
      {"size", [&] { std::string b = full; b[b.size() - 4] ^= 1; return b; }(), "size mismatch"},
      {"cut trailer", full.substr(0, full.size() - 3), "truncated gzip trailer"},
      {"cut header", full.substr(0, 14), "truncated gzip header"},
      {"reserved flag", [&] { std::string b = full; b[3] |= 0x20; return b; }(), "reserved"},
      {"not gzip", "PK\x03\x04 and more", "not a gzip member"},
  };
  for (const Case& c : cases) {
    try {
      GzipDecompress(c.bytes);
      ADD_FAILURE() << c.what << " accepted";
    } catch (const CompressionError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace qpx
