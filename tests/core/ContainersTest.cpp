#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "TestClasses.h"
#include "core/TemplateContainers.h"
#include "platform/Stream.h"
#include "xml/XML.h"

namespace qpx::test {
namespace {

namespace fs = std::filesystem;

std::string Compress(const std::string& data, bool qt3 = true) {
  MemoryStream in(data), out;
  TqpxGZipCompressor z;
  z.IsQT3File = qt3;
  z.Compress(in, out);
  return out.Data();
}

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

class TempDir {
public:
  TempDir() {
    char tmpl[] = "/tmp/qpx-core-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string File(const std::string& name, const std::string& bytes) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

std::string SampleTemplate() {
  std::string s = ReadFileToString(std::string(QPX_TEST_DATA) + "/core/tree.qt3");
  return s;
}

TEST(Containers, GzipMemberIsValidAndKeepsItsHeader) {
  std::string plain = SampleTemplate();
  std::string gz = Compress(plain);
  ASSERT_GE(gz.size(), 18u);
  EXPECT_EQ(gz.substr(0, 4), std::string("\x1F\x8B\x08\x08", 4));
  EXPECT_EQ(gz.substr(10, 6), std::string("1.qt3\0", 6));
  EXPECT_EQ(Compress(plain, false).substr(10, 6), std::string("1.qv3\0", 6));
  EXPECT_EQ(Decompress(gz), plain);
  // gzip itself accepts the member and gets the same bytes back.
  TempDir dir;
  std::string file = dir.File("t.qt3.gz", gz);
  EXPECT_EQ(std::system(("gzip -t " + file).c_str()), 0);
  EXPECT_EQ(std::system(("gzip -dc " + file + " > " + dir.Path() + "/out.xml").c_str()), 0);
  EXPECT_EQ(ReadFileToString(dir.Path() + "/out.xml"), plain);
  // An empty text is a valid member too.
  std::string empty = Compress("");
  EXPECT_EQ(std::system(("gzip -t " + dir.File("e.gz", empty)).c_str()), 0);
  EXPECT_EQ(Decompress(empty), "");
}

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
  MemoryStream notGz("<?xml"), out;
  EXPECT_FALSE(TqpxGZipCompressor().Decompress(notGz, out));
  EXPECT_EQ(notGz.Position(), 0);
}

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
  std::string deflate = ours.substr(16, ours.size() - 16 - 8);
  std::string h = ours.substr(0, 10);
  h[3] = 0x04 | 0x08 | 0x10;
  std::string member = h + std::string("\x02\x00" "ab", 4) + std::string("n\0", 2) + std::string("c\0", 2) +
                       deflate + ours.substr(ours.size() - 8);
  EXPECT_EQ(Decompress(member), plain);
}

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
  for (int i = 0; i < 16; ++i) {
    unsigned char b = i < static_cast<int>(password.size()) ? static_cast<unsigned char>(password[i]) : 0;
    std::snprintf(buf, sizeof buf, "%02x", b);
    keyHex += buf;
  }
  std::string cmd = "openssl enc -d -aes-128-cbc -nopad -K " + keyHex + " -iv 00000000000000000000000000000000 -in " +
                    file + " -out " + dir.Path() + "/p.xml";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadFileToString(dir.Path() + "/p.xml"), dec);
}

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
  MemoryStream in(std::string("rij") + std::string(17, 'a')), out;
  try {
    TqpxCrypt().Decrypt(in, out, "x");
    FAIL();
  } catch (const ETemplateCryptError& e) {
    EXPECT_STREQ(e.what(), "Wrong message length.");
  }
}

TEST(Containers, EncryptedInsideCompressed) {
  std::string plain = SampleTemplate();
  std::string both = Compress(Encrypt(plain, "k"));
  std::string back = Decrypt(Decompress(both), "k");
  EXPECT_EQ(back.substr(0, plain.size()), plain);
}

}  // namespace
}  // namespace qpx::test
