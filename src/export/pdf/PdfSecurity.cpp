/*
 * Builds the standard security handler for one document: either revision 6 (AES-256) or revision 3
 * (RC4, 128 bits). The constructor derives the file key and the /O, /U and related entries from
 * the passwords, the permission flags and, for RC4, the file identifier. Dictionary then writes
 * them out, and Encrypt encrypts each string or stream using that same key.
 */
#include "export/pdf/PdfSecurity.h"

#include "export/pdf/PdfObjects.h"
#include "platform/Crypto.h"
#include "platform/Utf8.h"

namespace qpx {

namespace {

const std::string kPad(
    "\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE"
    "\x64\x53\x69\x7A",
    32);

// The password is topped up with the padding bytes and cut to exactly 32 bytes.
std::string Padded(const std::string& latin1) { return (latin1 + kPad).substr(0, 32); }

std::string Latin1(std::string_view utf8) {
  std::string out;
  for (char32_t c : Utf8ToUtf32(utf8)) {
    // RC4 passwords are used as single bytes, so any character above U+00FF is rejected instead of
    // being changed.
    if (c > 0xFF)
      throw Exception("errPdfPassword",
                      "A password for RC4 encryption may only hold Latin-1 characters; use AES-256 for others");
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string Md5Bytes(std::string_view data) { return AsBytes(Md5::Of(data)); }

// Every key byte is XORed with the round number; this supplies the keys for rounds 1 to 19 below.
std::string Xor(const std::string& key, int n) {
  std::string k = key;
  for (char& c : k) c = static_cast<char>(static_cast<unsigned char>(c) ^ n);
  return k;
}

std::string Le32(std::int32_t v) {
  std::string s(4, '\0');
  // Little-endian order; for example -60 (0xFFFFFFC4) gives bytes C4 FF FF FF.
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
  return s;
}

}  // namespace

std::string PdfSecurity::PreparePassword6(std::string_view utf8) {
  std::u32string in = Utf8ToUtf32(utf8), out;
  for (char32_t c : in) {
    // Non-ASCII spaces map to a blank; soft hyphen, joiners and variation selectors vanish.
    if (c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000) {
      out.push_back(U' ');
    } else if (c == 0x00AD || c == 0x034F || c == 0x1806 || c == 0x180B || c == 0x180C || c == 0x180D || c == 0x200C ||
               c == 0x200D || c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF) {
    } else {
      out.push_back(c);
    }
  }
  std::string s = Utf32ToUtf8(out);
  // The limit is checked after the mapping, so removed characters do not count toward it.
  if (s.size() > 127)
    throw Exception("errPdfPassword", "A PDF password may be at most 127 bytes long in UTF-8");
  return s;
}

std::string PdfSecurity::Hash6(std::string_view password, std::string_view salt, std::string_view userKey) {
  // The user key is empty when hashing a user password, and is the 48-byte /U value when hashing
  // an owner password.
  std::string k = Sha2(256, std::string(password) + std::string(salt) + std::string(userKey));
  std::string e;
  for (int round = 0;; ++round) {
    std::string k1;
    const std::string unit = std::string(password) + k + std::string(userKey);
    k1.reserve(unit.size() * 64);
    for (int i = 0; i < 64; ++i) k1 += unit;
    e = AesCbcEncrypt(k.substr(0, 16), k.substr(16, 16), k1, AesPadding::None);
    int sum = 0;
    for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[static_cast<std::size_t>(i)]);
    // The sum of the first 16 encrypted bytes, taken modulo 3, chooses SHA-256, SHA-384 or SHA-512
    // for the next key.
    const int bits = sum % 3 == 0 ? 256 : sum % 3 == 1 ? 384 : 512;
    k = Sha2(bits, e);
    // There are at least 64 rounds. After that the loop stops once the last byte of e is at most
    // round - 31; for example at round 63 that means at most 32.
    if (round >= 63 && static_cast<unsigned char>(e.back()) <= round + 1 - 32) break;
  }
  return k.substr(0, 32);
}

PdfSecurity::PdfSecurity(TqpxPDFEncryptionMethod method, std::string_view userPassword, std::string_view ownerPassword,
                         TqpxPDFProtectionFlags flags, std::string_view fileId)
    : method_(method) {
  // The reserved high bits and the two lowest bits stay as they are, and each granted right adds
  // one bit; for example Print alone gives 0xFFFFFFC4, which is -60.
  std::uint32_t p = 0xFFFFFFC0u;
  if (flags.Print) p |= 1u << 2;
  if (flags.Modify) p |= 1u << 3;
  if (flags.Copy) p |= 1u << 4;
  if (flags.Annotations) p |= 1u << 5;
  p_ = static_cast<std::int32_t>(p);
  // With no owner password, the user password is used for both.
  if (ownerPassword.empty()) ownerPassword = userPassword;

  if (method == emAES256) {
    const std::string user = PreparePassword6(userPassword), owner = PreparePassword6(ownerPassword);
    key_ = RandomBytes(32);
    const std::string zero(16, '\0');
    const std::string uv = RandomBytes(8), uk = RandomBytes(8);
    // /U and /O are each a 32-byte hash followed by an 8-byte validation salt and an 8-byte key
    // salt, 48 bytes in all.
    u_ = Hash6(user, uv, "") + uv + uk;
    ue_ = AesCbcEncrypt(Hash6(user, uk, ""), zero, key_, AesPadding::None);
    const std::string ov = RandomBytes(8), ok = RandomBytes(8);
    o_ = Hash6(owner, ov, u_) + ov + ok;
    oe_ = AesCbcEncrypt(Hash6(owner, ok, u_), zero, key_, AesPadding::None);
    // The 16-byte Perms block holds P in little-endian order, four FF bytes, a marker and four
    // random bytes. It is AES-encrypted under the file key with no padding.
    std::string perms = Le32(p_) + std::string("\xFF\xFF\xFF\xFF", 4) + "Tadb" + RandomBytes(4);
    perms_ = AesCbcEncrypt(key_, zero, perms, AesPadding::None);
    return;
  }

  // Revision 3, 128-bit RC4.
  const std::string user = Padded(Latin1(userPassword).substr(0, 32)), owner = Padded(Latin1(ownerPassword).substr(0, 32));
  std::string ok = Md5Bytes(owner);
  // Hashing 50 more times gives the 16-byte key that encrypts the padded user password for /O.
  for (int i = 0; i < 50; ++i) ok = Md5Bytes(ok);
  o_ = Rc4(ok).Process(user);
  for (int i = 1; i <= 19; ++i) o_ = Rc4(Xor(ok, i)).Process(o_);
  // The file key depends on the padded user password, /O, P and the file identifier, so all of
  // these must be settled before any object is encrypted.
  key_ = Md5Bytes(user + o_ + Le32(p_) + std::string(fileId));
  for (int i = 0; i < 50; ++i) key_ = Md5Bytes(key_);
  u_ = Rc4(key_).Process(Md5Bytes(kPad + std::string(fileId)));
  for (int i = 1; i <= 19; ++i) u_ = Rc4(Xor(key_, i)).Process(u_);
  // /U is the 16 computed bytes padded with 16 zero bytes.
  u_ += std::string(16, '\0');
}

std::string PdfSecurity::Dictionary() const {
  // P goes out as a signed decimal, for example -60.
  const std::string pStr = std::to_string(p_);
  if (method_ == emAES256)
    return "/Filter /Standard /V 5 /R 6 /Length 256 /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> "
           "/StmF /StdCF /StrF /StdCF /P " + pStr + " /O <" + pdf::Hex(o_) + "> /U <" + pdf::Hex(u_) + "> /OE <" +
           pdf::Hex(oe_) + "> /UE <" + pdf::Hex(ue_) + "> /Perms <" + pdf::Hex(perms_) + "> /EncryptMetadata true";
  return "/Filter /Standard /V 2 /R 3 /Length 128 /P " + pStr + " /O <" + pdf::Hex(o_) + "> /U <" + pdf::Hex(u_) + ">";
}

std::string PdfSecurity::Encrypt(int object, std::string_view data) const {
  if (method_ == emAES256) {
    // Each string or stream gets a fresh random 16-byte IV placed in front of it, with PKCS#7
    // padding.
    const std::string iv = RandomBytes(16);
    return iv + AesCbcEncrypt(key_, iv, data, AesPadding::Pkcs7);
  }
  std::string salt = key_;
  // The per-object RC4 key is the MD5 of the file key, the low three bytes of the object number
  // and a zero generation number; for example object 5 adds the bytes 05 00 00 00 00.
  salt.push_back(static_cast<char>(object & 0xFF));
  salt.push_back(static_cast<char>((object >> 8) & 0xFF));
  salt.push_back(static_cast<char>((object >> 16) & 0xFF));
  salt.append(2, '\0');
  return Rc4(Md5Bytes(salt)).Process(data);
}

}  // namespace qpx
