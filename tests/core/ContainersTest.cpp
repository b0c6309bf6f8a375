/*
 * Tests how template text is wrapped for storage. TqpxGZipCompressor writes and reads gzip
 * members, with a checksum of the text in the header. The gzip tool must accept these members, and
 * damaged ones must be refused. TqpxCrypt encrypts with AES-128-CBC behind a three-byte "rij"
 * marker, and openssl must decrypt it the same way. Decompression is held within a size cap and a
 * ratio cap. DecompressTemplate and DecryptTemplate charge the global MemoryBudget for the text
 * they hold. Text that has lost whole encrypted blocks at its end is refused. The helpers run each
 * API over MemoryStreams built from strings, and TempDir holds the files the external tools read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <sys/resource.h>

#include "TestClasses.h"
#include "core/TemplateContainers.h"
#include "core/report/TemplateLayers.h"
#include "platform/Checksum.h"
#include "platform/Compression.h"
#include "platform/MemoryBudget.h"
#include "platform/Stream.h"
#include "support/QpxRun.h"
#include "xml/XML.h"

namespace qpx::test {
namespace {

namespace fs = std::filesystem;

// qt3 chooses which file name goes into the gzip header, as the first test checks.
std::string Compress(const std::string& data, bool qt3 = true) {
  MemoryStream in(data), out;
  TqpxGZipCompressor z;
  z.IsQT3File = qt3;
  z.Compress(in, out);
  return out.Data();
}

// cap defaults to 1 GiB. Decompress must return true, meaning the input was taken as gzip.
std::string Decompress(const std::string& data, std::uint64_t cap = std::uint64_t{1} << 30) {
  MemoryStream in(data), out;
  TqpxGZipCompressor z;
  z.MaxDecompressedSize = cap;
  EXPECT_TRUE(z.Decompress(in, out));
  return out.Data();
}

std::string Encrypt(const std::string& data, const std::string& password) {
  MemoryStream in(data), out;
  TqpxCrypt().Crypt(in, out, password);
  return out.Data();
}

std::string Decrypt(const std::string& data, const std::string& password) {
  MemoryStream in(data), out;
  EXPECT_TRUE(TqpxCrypt().Decrypt(in, out, password));
  return out.Data();
}

// mkdtemp replaces the XXXXXX in the template to create a new directory, and the destructor
// removes it with everything in it.
class TempDir {
public:
  TempDir() {
    char tmpl[] = "/tmp/qpx-core-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  // Writes the bytes as-is to a file in the directory and returns the file's path.
  std::string File(const std::string& name, const std::string& bytes) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

// The same tree.qt3 fixture that SerializerTest compares its saved output against.
std::string SampleTemplate() {
  std::string s = ReadFileToString(std::string(QPX_TEST_DATA) + "/core/tree.qt3");
  return s;
}

TEST(Containers, GzipMemberIsValidAndKeepsItsHeader) {
  std::string plain = SampleTemplate();
  std::string gz = Compress(plain);
  // A gzip member has at least a 10-byte header and an 8-byte trailer.
  ASSERT_GE(gz.size(), 18u);
  EXPECT_EQ(gz.substr(0, 4), std::string("\x1F\x8B\x08\x08", 4));
  // The stored file name, with its terminator, follows right after the 10-byte header.
  EXPECT_EQ(gz.substr(10, 6), std::string("1.qt3\0", 6));
  EXPECT_EQ(Compress(plain, false).substr(10, 6), std::string("1.qv3\0", 6));
  EXPECT_EQ(Decompress(gz), plain);
  // gzip itself accepts the member and gets the same bytes back.
  TempDir dir;
  std::string file = dir.File("t.qt3.gz", gz);
  // gzip -t checks the whole member, including the CRC-32 and size in its trailer.
  EXPECT_EQ(std::system(("gzip -t " + file).c_str()), 0);
  EXPECT_EQ(std::system(("gzip -dc " + file + " > " + dir.Path() + "/out.xml").c_str()), 0);
  EXPECT_EQ(ReadFileToString(dir.Path() + "/out.xml"), plain);
  // An empty text is a valid member too.
  std::string empty = Compress("");
  EXPECT_EQ(std::system(("gzip -t " + dir.File("e.gz", empty)).c_str()), 0);
  EXPECT_EQ(Decompress(empty), "");
}

// Each case damages a valid member. Every one must throw ETemplateDecompressError whose message
// starts with "Stream decompress error". Byte 5 lies inside the header bytes 4..7, which hold the
// checksum of the text, as ZeroBomb builds it.
TEST(Containers, ADamagedGzipMemberIsRefused) {
  std::string gz = Compress(SampleTemplate());
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"checksum field changed", [&] { std::string b = gz; b[5] ^= 0x40; return b; }()},
      {"truncated", gz.substr(0, gz.size() / 2)},
      {"header only", gz.substr(0, 12)},
      {"bad method", [&] { std::string b = gz; b[2] = 7; return b; }()},
      {"garbage data", [&] { std::string b = gz; for (size_t i = 20; i < 40 && i < b.size(); ++i) b[i] = 'x'; return b; }()},
  };
  for (const Case& c : cases) {
    MemoryStream in(c.bytes), out;
    try {
      TqpxGZipCompressor().Decompress(in, out);
      ADD_FAILURE() << c.what << " accepted";
    } catch (const ETemplateDecompressError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Stream decompress error", 0), 0u) << c.what << ": " << e.what();
    }
  }
  // Input that is not gzip returns false instead of throwing and leaves the stream at position 0.
  MemoryStream notGz("<?xml"), out;
  EXPECT_FALSE(TqpxGZipCompressor().Decompress(notGz, out));
  EXPECT_EQ(notGz.Position(), 0);
}

// Four MiB of zeros compress to under 20000 bytes. With a 1 MiB cap, decompression throws after
// writing at most 64 KiB more than the cap.
TEST(Containers, DecompressionIsCapped) {
  std::string zeros(4 << 20, '\0');
  std::string gz = Compress(zeros);
  EXPECT_LT(gz.size(), 20000u);
  MemoryStream in(gz), out;
  TqpxGZipCompressor z;
  z.MaxDecompressedSize = 1 << 20;
  EXPECT_THROW(z.Decompress(in, out), ETemplateDecompressError);
  EXPECT_LE(out.Size(), (1 << 20) + (64 << 10));
}

TEST(Containers, ForeignGzipHeadersAreParsed) {
  // A member with extra field, name and comment: the header checksum is still ours.
  std::string plain = "<x/>";
  std::string ours = Compress(plain);
  // The member is laid out as a 10-byte header, the 6-byte name "1.qt3\0", the deflate data and an
  // 8-byte trailer, so the deflate data starts at 16.
  std::string deflate = ours.substr(16, ours.size() - 16 - 8);
  std::string h = ours.substr(0, 10);
  // Sets the gzip FEXTRA, FNAME and FCOMMENT flags while the header's checksum bytes stay as they
  // were.
  h[3] = 0x04 | 0x08 | 0x10;
  // The extra field is a two-byte little-endian length of 2 followed by "ab", then the name "n"
  // and the comment "c", each ending in a zero byte.
  std::string member = h + std::string("\x02\x00" "ab", 4) + std::string("n\0", 2) + std::string("c\0", 2) +
                       deflate + ours.substr(ours.size() - 8);
  EXPECT_EQ(Decompress(member), plain);
}

// The encrypted form is the "rij" marker followed by whole 16-byte blocks. Decryption returns the
// text padded with spaces up to the last block.
TEST(Containers, AesRoundTripAndOpenSslAgrees) {
  std::string plain = SampleTemplate();
  const std::string password = "p\xC3\xA4sswort";  // "pässwort" in UTF-8
  std::string enc = Encrypt(plain, password);
  EXPECT_EQ(enc.substr(0, 3), "rij");
  EXPECT_EQ((enc.size() - 3) % 16, 0u);
  std::string dec = Decrypt(enc, password);
  ASSERT_GE(dec.size(), plain.size());
  EXPECT_EQ(dec.substr(0, plain.size()), plain);
  EXPECT_EQ(dec.find_first_not_of(' ', plain.size()), std::string::npos);  // blank padding
  // The key is the UTF-8 bytes of the password padded with zeros; the IV is zero.
  TempDir dir;
  std::string file = dir.File("c.bin", enc.substr(3));
  std::string keyHex;
  char buf[3];
  // Builds the 16-byte key as hex. Here the 9 UTF-8 bytes of the password are followed by 7 zero
  // bytes.
  for (int i = 0; i < 16; ++i) {
    unsigned char b = i < static_cast<int>(password.size()) ? static_cast<unsigned char>(password[i]) : 0;
    std::snprintf(buf, sizeof buf, "%02x", b);
    keyHex += buf;
  }
  // -nopad keeps openssl from stripping anything, so its output must equal the decrypted text
  // including the space padding.
  std::string cmd = "openssl enc -d -aes-128-cbc -nopad -K " + keyHex + " -iv 00000000000000000000000000000000 -in " +
                    file + " -out " + dir.Path() + "/p.xml";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadFileToString(dir.Path() + "/p.xml"), dec);
}

// A wrong password yields bytes that do not start with "<?xml". Loading them throws
// TqpxInvalidXMLException and adds no objects.
TEST(Containers, WrongPasswordYieldsNoTemplate) {
  RegisterTestClasses();
  std::string enc = Encrypt(SampleTemplate(), "right");
  std::string garbage = Decrypt(enc, "wrong");
  EXPECT_NE(garbage.substr(0, 5), "<?xml");
  TTestRoot r;
  MemoryStream m(garbage);
  EXPECT_THROW(r.LoadFromStream(m), TqpxInvalidXMLException);
  EXPECT_TRUE(r.Objects().Empty());
}

TEST(Containers, EncryptedBlockOfWrongLength) {
  // After "rij" come 17 bytes, which is not a whole number of 16-byte blocks.
  MemoryStream in(std::string("rij") + std::string(17, 'a')), out;
  try {
    TqpxCrypt().Decrypt(in, out, "x");
    FAIL();
  } catch (const ETemplateCryptError& e) {
    EXPECT_STREQ(e.what(), "Wrong message length.");
  }
}

// Encryption goes inside and compression outside, so they are undone in the reverse order. substr
// drops the padding.
TEST(Containers, EncryptedInsideCompressed) {
  std::string plain = SampleTemplate();
  std::string both = Compress(Encrypt(plain, "k"));
  std::string back = Decrypt(Decompress(both), "k");
  EXPECT_EQ(back.substr(0, plain.size()), plain);
}

// A compressed template as an attacker would make it: `prefix` then `mebibytes` MiB of zero bytes,
// in a valid gzip member (the header holds the Adler-32 of the whole text) of about a thousandth of
// the size. After a full flush, each MiB of zeros deflates to the same bytes: deflate one, repeat it.
std::string ZeroBomb(const std::string& prefix, int mebibytes) {
  const std::string chunk(1 << 20, '\0');
  std::string deflated, piece;
  // sink decides where deflater output goes: the prefix goes to deflated, and the two trial chunks
  // go to piece.
  std::string* sink = &deflated;
  Deflater d(ZFormat::Raw, 9, [&](const char* p, std::size_t n) { sink->append(p, n); });
  d.Write(prefix);
  d.Flush(true);
  sink = &piece;
  d.Write(chunk);
  d.Flush(true);
  std::string once = piece;
  piece.clear();
  d.Write(chunk);
  d.Flush(true);
  // The second chunk must deflate to exactly the same bytes as the first. Otherwise copies of once
  // would not decode to the same zeros.
  EXPECT_EQ(piece, once);
  // The body holds only copies of once. The trial chunks went to piece, so they never reach the
  // member.
  for (int i = 0; i < mebibytes; ++i) deflated += once;
  sink = &deflated;
  d.Finish();

  // The checksums are carried from call to call over the prefix and each chunk, so the full text
  // never has to be built in memory.
  std::uint32_t adler = Adler32(prefix), crc = Crc32(prefix);
  for (int i = 0; i < mebibytes; ++i) {
    adler = Adler32(chunk, adler);
    crc = Crc32(chunk, crc);
  }
  std::string member = std::string("\x1F\x8B\x08\x08", 4);
  // The Adler-32 goes big-endian into header bytes 4..7, where the reader checks it.
  for (int i = 3; i >= 0; --i) member += static_cast<char>((adler >> (8 * i)) & 0xFF);
  // Two more header bytes, then the stored name "1.qt3" and its terminator.
  member += std::string("\0\0" "1.qt3\0", 8);
  member += deflated;
  // gzip stores the size in 32 bits, hence the cast below.
  const std::uint64_t size = prefix.size() + (std::uint64_t{1} << 20) * static_cast<unsigned>(mebibytes);
  // The gzip trailer: CRC-32 and then size, each little-endian.
  for (std::uint32_t v : {crc, static_cast<std::uint32_t>(size)})
    for (int i = 0; i < 4; ++i) member += static_cast<char>((v >> (8 * i)) & 0xFF);
  return member;
}

// The largest resident size of any child process waited for so far, in bytes.
std::uint64_t ChildrenPeakRss() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  // On Linux ru_maxrss is in kilobytes, hence the factor 1024.
  return static_cast<std::uint64_t>(ru.ru_maxrss) * 1024;
}

TEST(Containers, GzipBombsStopAtTheRatioCapWithinMegabytes) {
  // 1 GiB of text in about a megabyte, plain and as an encrypted block; gzip agrees they are valid.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {{"text", ZeroBomb("<?xml version=\"1.0\"?><TqpxReport>", 1024)}, {"encrypted", ZeroBomb("rij", 1024)}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each bomb of 1 GiB of text must stay under 1.5 MB.
    EXPECT_LT(c.bytes.size(), 1500000u);
    std::string file = dir.File(std::string(c.what) + ".qt3", c.bytes);
    EXPECT_EQ(RunProgram("/usr/bin/gzip", {"-t", file}).exitCode, 0);

    std::uint64_t produced = 0;
    MemoryStream in(c.bytes);
    // Counter throws the output away and only counts its bytes, so the test learns how much was
    // produced without keeping it.
    struct Counter : Stream {
      std::uint64_t& n;
      explicit Counter(std::uint64_t& count) : n(count) {}
      std::size_t Read(void*, std::size_t) override { return 0; }
      void Write(const void*, std::size_t count) override { n += count; }
      std::int64_t Seek(std::int64_t, SeekOrigin) override { return static_cast<std::int64_t>(n); }
      std::int64_t Size() override { return static_cast<std::int64_t>(n); }
      void SetSize(std::int64_t) override {}
    } out(produced);
    try {
      TqpxGZipCompressor().Decompress(in, out);
      ADD_FAILURE() << "the bomb inflated";
    } catch (const ETemplateDecompressLimitError& e) {
      EXPECT_NE(std::string(e.what()).find("the template inflates more than 200 times"), std::string::npos) << e.what();
    }
    // Output stops within 16 MiB plus 64 KiB, far short of the 1 GiB the member holds.
    EXPECT_LE(produced, (16u << 20) + (64u << 10));

    // qpx says why and stays small (the peak of every child so far, all of them small).
    RunOptions options;
    options.timeoutSeconds = 60;
    // The check command runs qpx in a child process. It must exit with 1 and give both the general
    // error and the ratio message.
    RunResult r = RunQpx({"check", file, "--password", "x"}, options);
    EXPECT_EQ(r.exitCode, 1) << r.Output();
    EXPECT_NE(r.Output().find("Stream decompress error"), std::string::npos) << r.Output();
    EXPECT_NE(r.Output().find("inflates more than 200 times its compressed size"), std::string::npos) << r.Output();
    // ChildrenPeakRss covers every child waited for so far, so one large child anywhere in the
    // test would fail this check.
    EXPECT_LT(ChildrenPeakRss(), std::uint64_t{1} << 30);
  }
}

TEST(Containers, InflatedTextIsChargedAgainstTheMemoryBudget) {
  // Past the caps that stop bombs, the budget still bounds what a template may take, and the
  // decrypted text reuses the inflated one's memory.
  MemoryBudget& budget = MemoryBudget::Global();
  const std::uint64_t limit = budget.Limit(), before = budget.Used();
  // The destructor puts the old limit back even when an assertion ends the test early.
  struct Restore {
    MemoryBudget& b;
    std::uint64_t limit;
    ~Restore() { b.SetLimit(limit); }
  } restore{budget, limit};
  // Leaves 12 MiB of room for a text of about 10 MiB.
  budget.SetLimit(before + (12u << 20));

  std::string text = "<?xml version=\"1.0\"?><TqpxReport>" + std::string(10 << 20, ' ') + "</TqpxReport>";
  std::string enc = Encrypt(text, "pw");
  MemoryStream gz(Compress(enc));
  auto inflated = DecompressTemplate(gz);
  // After inflating, exactly the size of the encrypted bytes is charged.
  EXPECT_EQ(budget.Used(), before + enc.size());
  auto plain = DecryptTemplate(std::move(inflated), "pw");
  // Decryption drops the 3-byte marker and the charge shrinks by exactly 3, so no second buffer is
  // charged for the decrypted text.
  EXPECT_EQ(budget.Used(), before + enc.size() - 3);
  EXPECT_EQ(plain->Text().substr(0, text.size()), text);
  plain.reset();
  // Releasing the decrypted text returns the whole charge.
  EXPECT_EQ(budget.Used(), before);

  // Twice that does not fit: the breach names the template's text (encrypted bytes, which do not
  // compress, so that no ratio cap comes first).
  MemoryStream twice(Compress(enc + enc));
  try {
    DecompressTemplate(twice);
    ADD_FAILURE() << "the budget was not charged";
  } catch (const MemoryLimitError& e) {
    EXPECT_NE(std::string(e.what()).find("the template's text"), std::string::npos) << e.what();
  }
  // After the breach, the partial charge has been returned.
  EXPECT_EQ(budget.Used(), before);
}

TEST(Containers, EncryptedTextCutShortIsRefused) {
  struct Case {
    const char* text;
    bool whole;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\r\n<TqpxReport a=\"1\">\r\n  <X/>\r\n</TqpxReport>\r\n      ", true},
      {"\xEF\xBB\xBF<TqpxReport/>  ", true},
      {"<?xml version=\"1.0\"?><!-- c --><R a=\">\"><x/></R ><!-- after --><?pi x?>\n", true},
      {"<?xml version=\"1.0\"?>\r\n<TqpxReport a=\"1\">\r\n  <X/>\r\n</TqpxRep", false},
      {"<?xml version=\"1.0\"?>\r\n<TqpxReport a=\"1\">\r\n  <X/>\r\n", false},
      {"<?xml version=\"1.0\"?>\r\n<TqpxReport a=\"1\">\r\n  <TqpxReport/>", false},
      {"<?xml version=\"1.0\"?>\r\n<TqpxReport a=\"1", false},
      {"<?xml version=\"1.0\"?>", false},
      {"\x93\x11garbage from a wrong password", true},  // left to the XML reader: "Invalid password"
  };
  for (const Case& c : cases) EXPECT_EQ(XmlTextLooksWhole(c.text), c.whole) << c.text;

  // Every cut by whole blocks of a real encrypted template that loses more than padding and line
  // ends is refused.
  const std::string plain = SampleTemplate();
  // lastMark is the index of the last character that is not a space, CR or LF.
  const std::size_t lastMark = plain.find_last_not_of(" \r\n");
  std::string enc = Encrypt(plain, "k");
  // Each step cuts one more 16-byte block from the end. The loop stops before cutting into the
  // 3-byte marker.
  for (std::size_t cut = 0; cut + 3 < enc.size(); cut += 16) {
    SCOPED_TRACE(cut);
    MemoryStream in(enc.substr(0, enc.size() - cut));
    // The text that remains is enc.size()-3-cut bytes long. If that is more than lastMark, only
    // padding and line ends were lost and the text is accepted. With lastMark 100, for example,
    // 101 bytes still pass.
    if (enc.size() - 3 - cut > lastMark) {
      EXPECT_NO_THROW(DecryptTemplate(in, "k"));
      continue;
    }
    try {
      DecryptTemplate(in, "k");
      ADD_FAILURE() << "accepted";
    } catch (const ETemplateCryptError& e) {
      EXPECT_NE(std::string(e.what()).find("cut short"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace qpx::test
