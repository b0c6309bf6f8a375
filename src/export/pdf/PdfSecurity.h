#pragma once
// The standard security handler: AES-256 (revision 6) by default, RC4-128 (revision 3) on
// request. Computes the password entries and encrypts each object's strings and streams.
#include <cstdint>
#include <string>
#include <string_view>

namespace qpx {

enum TqpxPDFEncryptionMethod { emAES256, emRC4_128 };

// Permissions a user who opens with the user password gets.
struct TqpxPDFProtectionFlags {
  bool Print = true, Modify = true, Copy = true, Annotations = true;
};

class PdfSecurity {
public:
  // `fileId` is the first identifier of the trailer as 16 bytes. Passwords are UTF-8; an empty
  // owner password takes the user password. Throws Exception for passwords the method cannot
  // take (longer than 127 bytes for AES-256, characters outside Latin-1 for RC4).
  PdfSecurity(TqpxPDFEncryptionMethod method, std::string_view userPassword, std::string_view ownerPassword,
              TqpxPDFProtectionFlags flags, std::string_view fileId);

  // The encryption dictionary's entries (between << and >>).
  std::string Dictionary() const;
  std::string Encrypt(int object, std::string_view data) const;
  std::int32_t Permissions() const { return p_; }
  bool IsAes() const { return method_ == emAES256; }
  const std::string& FileKey() const { return key_; }

  // The revision 6 password hash (ISO 32000-2, algorithm 2.B); exposed for tests.
  static std::string Hash6(std::string_view password, std::string_view salt, std::string_view userKey);
  // SASLprep as the revision 6 handler wants it (spaces mapped, nothing-mapped characters
  // removed), then at most 127 bytes.
  static std::string PreparePassword6(std::string_view utf8);

private:
  TqpxPDFEncryptionMethod method_;
  std::int32_t p_ = 0;
  std::string key_;
  std::string o_, u_, oe_, ue_, perms_;
};

}  // namespace qpx
