/*
 * Checks the MD5, SHA-256, HMAC, PBKDF2, RC4 and AES-CBC routines against fixed vectors, against
 * python3's hashlib and against the openssl command line, then checks RandomBytes and
 * ConstantTimeEqual. Unhex turns hex text into the raw keys, IVs and ciphertexts the tests need,
 * and OpenSsl runs the openssl binary through files in a temporary folder. Several tests also feed
 * data in pieces or process it in place, to show that the incremental objects reach the same
 * result as the one-shot calls. The tests expect /usr/bin/openssl and /usr/bin/python3 to be
 * present.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/Crypto.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

// Reads the text two hex digits at a time, so a trailing odd digit is dropped: "0a1" gives the
// single byte 0x0a. std::stoi throws on a pair that is not hex.
std::string Unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// Runs openssl with `args`, feeding `input` through a file; returns its output file's bytes.
std::string OpenSsl(std::vector<std::string> args, const std::string& input) {
  namespace fs = std::filesystem;
  // mkdtemp rewrites the XXXXXX part in place, so the template has to be a writable array rather
  // than a string literal.
  char tmpl[] = "/tmp/qpx-crypto-XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  std::ofstream(dir / "in", std::ios::binary) << input;
  // The input and output paths go after the caller's arguments, so openssl reads and writes
  // through files instead of pipes.
  args.insert(args.end(), {"-in", (dir / "in").string(), "-out", (dir / "out").string()});
  test::RunResult r = test::RunProgram("/usr/bin/openssl", args);
  // This is an EXPECT rather than an ASSERT, so a failed run still reaches the cleanup below and
  // returns whatever the output file holds.
  EXPECT_EQ(r.exitCode, 0) << r.Output();
  std::ifstream f(dir / "out", std::ios::binary);
  std::string out((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  return out;
}

// Each vector is checked once as a whole and once fed a byte at a time.
TEST(Crypto, HashesMatchTheirPublishedVectors) {
  struct Case {
    std::string input;
    const char* md5;
    const char* sha256;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a", "f371bc4a311f2b009eef952dd83ca80e2b60026c8e935592d0f9c308453c813e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ToHex(Md5::Of(c.input)), c.md5);
    EXPECT_EQ(ToHex(Sha256::Of(c.input)), c.sha256);
    // In pieces, as streams feed them.
    Md5 m;
    Sha256 s;
    // One byte per Update makes the hashers carry partial blocks across calls, which the one-shot
    // Of never does.
    for (char ch : c.input) {
      m.Update(&ch, 1);
      s.Update(&ch, 1);
    }
    EXPECT_EQ(ToHex(m.Final()), c.md5);
    EXPECT_EQ(ToHex(s.Final()), c.sha256);
  }
  // A million "a": the long SHA-256 vector.
  EXPECT_EQ(ToHex(Sha256::Of(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // openssl agrees on bytes of every value.
  std::string bytes;
  // The char cast keeps the low 8 bits, which the Python line matches with &255. For example, i =
  // 100 gives 700 + 7 = 707, which becomes 195.
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i * 7 + i / 13);
  test::RunResult r = test::RunProgram("/usr/bin/python3",
                                       {"-c",
                                        "import hashlib,sys\n"
                                        "b=bytes((i*7+i//13)&255 for i in range(3000))\n"
                                        "print(hashlib.md5(b).hexdigest(), hashlib.sha256(b).hexdigest())"});
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  // Python's print separates the two digests with a space and ends with a newline, so the expected
  // text is built the same way.
  EXPECT_EQ(r.out, ToHex(Md5::Of(bytes)) + " " + ToHex(Sha256::Of(bytes)) + "\n");
}

TEST(Crypto, HmacAndPbkdf2MatchTheirPublishedVectors) {
  // RFC 4231, test case 2.
  EXPECT_EQ(ToHex(HmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // RFC 7914, section 11.
  EXPECT_EQ(ToHex(Pbkdf2Sha256("passwd", "salt", 1, 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  // The arguments are password, salt, iteration count and output length in bytes, so 64 bytes
  // become 128 hex digits.
  EXPECT_EQ(ToHex(Pbkdf2Sha256("Password", "NaCl", 80000, 64)),
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
            "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
  // A zero iteration count is refused with CryptoError rather than returning a value.
  EXPECT_THROW(Pbkdf2Sha256("x", "salt", 0, 32), CryptoError);
}

TEST(Crypto, Rc4MatchesItsPublishedVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipherHex;
  } cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  for (const Case& c : cases) {
    // Each direction uses a fresh Rc4, because the object keeps its keystream position. Processing
    // the ciphertext with the same key gives the plaintext back.
    EXPECT_EQ(ToHex(Rc4(c.key).Process(c.plain)), c.cipherHex) << c.key;
    EXPECT_EQ(Rc4(c.key).Process(Unhex(c.cipherHex)), c.plain) << c.key;
  }
  // RFC 6229: key 0102030405, the keystream at offsets 0 and 4096 (continuing across calls).
  Rc4 stream(Unhex("0102030405"));
  // XOR with zero bytes leaves the keystream itself in the buffer. 4112 = 4096 + 16 covers the 16
  // bytes checked at offset 4096.
  std::string zeros(4112, '\0');
  stream.Process(zeros.data(), 100);
  // Splitting the buffer at byte 100 checks that the second call continues the keystream instead
  // of restarting it.
  stream.Process(zeros.data() + 100, zeros.size() - 100);
  EXPECT_EQ(ToHex(zeros.substr(0, 16)), "b2396305f03dc027ccc3524a0a1118a8");
  EXPECT_EQ(ToHex(zeros.substr(4096, 16)), "ff25b58995996707e51fbdf08b34d875");
  // An empty key is refused when the object is built.
  EXPECT_THROW(Rc4(""), CryptoError);
}

TEST(Crypto, AesCbcMatchesNistVectors) {
  // SP 800-38A, F.2.1 and F.2.5.
  const std::string iv = Unhex("000102030405060708090a0b0c0d0e0f");
  const std::string plain = Unhex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  struct Case {
    const char* key;
    const char* cipher;
  } cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The two cases hold a 16-byte and a 32-byte key. The 64-byte plain text is whole blocks, as
    // AesPadding::None requires.
    std::string key = Unhex(c.key);
    EXPECT_EQ(ToHex(AesCbcEncrypt(key, iv, plain, AesPadding::None)), c.cipher);
    EXPECT_EQ(AesCbcDecrypt(key, iv, Unhex(c.cipher), AesPadding::None), plain);
    // In place, a block and a half at a time.
    std::string buf = Unhex(c.cipher);
    AesCbc d(AesCbc::Direction::Decrypt, key, iv, AesPadding::None);
    // The output pointer equals the input pointer, so decryption runs in place. Update returns the
    // number of bytes written.
    std::size_t n = d.Update(buf.data(), 16, buf.data());
    n += d.Update(buf.data() + 16, 48, buf.data() + 16);
    // Without padding no final block is held back, so the two calls together write all 64 bytes.
    EXPECT_EQ(n, 64u);
    EXPECT_EQ(buf, plain);
  }
  // A 5-byte key is not a valid AES key length.
  EXPECT_THROW(AesCbc(AesCbc::Direction::Encrypt, "short", iv, AesPadding::None), CryptoError);
  // That text is 17 bytes, which is not a multiple of 16, so it cannot be encrypted without
  // padding.
  EXPECT_THROW(AesCbcEncrypt(Unhex(cases[0].key), iv, "not whole blocks!", AesPadding::None), CryptoError);
}

TEST(Crypto, AesPkcs7PaddingAgreesWithOpenSslAndIsChecked) {
  const std::string key = Unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const std::string iv = Unhex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
  for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 1000u}) {
    SCOPED_TRACE(size);
    std::string plain;
    for (std::size_t i = 0; i < size; ++i) plain += static_cast<char>('a' + i % 26);
    std::string enc = AesCbcEncrypt(key, iv, plain, AesPadding::Pkcs7);
    // PKCS#7 always adds 1 to 16 bytes. Size 15 gives 16, size 16 gives 32 and size 0 gives 16.
    EXPECT_EQ(enc.size(), (size / 16 + 1) * 16);
    EXPECT_EQ(ToHex(enc), ToHex(OpenSsl({"enc", "-aes-256-cbc", "-K", ToHex(key), "-iv", ToHex(iv)}, plain)));
    EXPECT_EQ(AesCbcDecrypt(key, iv, enc, AesPadding::Pkcs7), plain);
    // Cut by a block, or with the last block changed: the padding check fails (a cut of the one
    // block of an empty text leaves nothing to check either).
    if (enc.size() > 16) {
      EXPECT_THROW(AesCbcDecrypt(key, iv, enc.substr(0, enc.size() - 16), AesPadding::Pkcs7), CryptoError);
    }
    // Dropping one byte leaves a length that is not a whole number of blocks.
    EXPECT_THROW(AesCbcDecrypt(key, iv, enc.substr(0, enc.size() - 1), AesPadding::Pkcs7), CryptoError);
  }
  // Every wrong pad ending is refused: forge last plain blocks ending in bad pads.
  const std::string zeroIv(16, '\0');
  for (const char* badTail : {"\x00", "\x11", "\x02\x03", "\x04\x04\x04\x05"}) {
    std::string block(16, 'x');
    // char_traits::length stops at the first zero byte, so "\x00" would measure 0. Taking the max
    // with 1 keeps that single zero byte.
    std::string tail(badTail, std::max<std::size_t>(1, std::char_traits<char>::length(badTail)));
    block.replace(16 - tail.size(), tail.size(), tail);
    std::string enc = AesCbcEncrypt(key, zeroIv, block, AesPadding::None);
    // Each tail is wrong in its own way: a pad value of zero, a value above 16, or a final count
    // whose preceding bytes do not all repeat it.
    EXPECT_THROW(AesCbcDecrypt(key, zeroIv, enc, AesPadding::Pkcs7), CryptoError) << ToHex(tail);
  }
}

TEST(Crypto, RandomBytesAndComparison) {
  // Two 32-byte draws are expected to differ from each other and from all zeros.
  std::string a = RandomBytes(32), b = RandomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_NE(a, std::string(32, '\0'));
  EXPECT_TRUE(ConstantTimeEqual("secret", "secret"));
  EXPECT_FALSE(ConstantTimeEqual("secret", "secreT"));
  // Texts of different lengths compare unequal even when one is a prefix of the other.
  EXPECT_FALSE(ConstantTimeEqual("secret", "secrets"));
  EXPECT_TRUE(ConstantTimeEqual("", ""));
}

}  // namespace
}  // namespace qpx
