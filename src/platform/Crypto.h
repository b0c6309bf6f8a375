#pragma once
// Hashes, ciphers and random bytes for templates, PDF encryption and identifiers, and mail: MD5,
// SHA-256, HMAC-SHA-256, PBKDF2, AES in CBC mode (128, 192 or 256-bit keys), RC4 and the system's
// secure random source. Byte strings are std::string.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace qpx {

// A cipher or hash could not run, a key has the wrong size, or decrypted data fails its padding
// check.
class CryptoError : public Exception {
public:
  using Exception::Exception;
};

using Md5Digest = std::array<std::uint8_t, 16>;
using Sha256Digest = std::array<std::uint8_t, 32>;

class Md5 {
public:
  Md5();
  ~Md5();
  void Update(const void* data, std::size_t size);
  void Update(std::string_view data) { Update(data.data(), data.size()); }
  Md5Digest Final();
  static Md5Digest Of(std::string_view data);

private:
  struct State;
  std::unique_ptr<State> s_;
};

class Sha256 {
public:
  Sha256();
  ~Sha256();
  void Update(const void* data, std::size_t size);
  void Update(std::string_view data) { Update(data.data(), data.size()); }
  Sha256Digest Final();
  static Sha256Digest Of(std::string_view data);

private:
  struct State;
  std::unique_ptr<State> s_;
};

// SHA-256, SHA-384 or SHA-512 (`bits`) of `data`, as bytes; other sizes throw CryptoError.
std::string Sha2(int bits, std::string_view data);

Sha256Digest HmacSha256(std::string_view key, std::string_view data);
// PBKDF2 (RFC 8018) with HMAC-SHA-256; `length` bytes of key.
std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations, std::size_t length);

// Lower-case hexadecimal of bytes.
std::string ToHex(std::string_view bytes);
template <std::size_t N>
std::string ToHex(const std::array<std::uint8_t, N>& digest) {
  return ToHex(std::string_view(reinterpret_cast<const char*>(digest.data()), N));
}
template <std::size_t N>
std::string AsBytes(const std::array<std::uint8_t, N>& digest) {
  return std::string(reinterpret_cast<const char*>(digest.data()), N);
}

// Comparison whose time does not depend on where the texts differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// Bytes from the system's secure random source; throws CryptoError when it fails.
void RandomBytes(void* buffer, std::size_t size);
std::string RandomBytes(std::size_t size);

// RC4 (a stream cipher: encrypting and decrypting are the same). Keys of 1 to 256 bytes.
class Rc4 {
public:
  explicit Rc4(std::string_view key);
  void Process(void* data, std::size_t size);
  std::string Process(std::string_view data);

private:
  std::array<std::uint8_t, 256> s_{};
  std::uint8_t i_ = 0, j_ = 0;
};

enum class AesPadding {
  None,   // the data is a whole number of 16-byte blocks
  Pkcs7,  // 1 to 16 bytes of the pad length; decrypting checks them
};

// AES in CBC mode, streaming. The key is 16, 24 or 32 bytes, the IV 16.
class AesCbc {
public:
  enum class Direction { Encrypt, Decrypt };
  AesCbc(Direction direction, std::string_view key, std::string_view iv, AesPadding padding);
  ~AesCbc();
  AesCbc(const AesCbc&) = delete;
  AesCbc& operator=(const AesCbc&) = delete;

  // Processes `size` bytes into `out`, which must have room for `size` + 16 bytes; returns how many
  // were written. Without padding `out` may be `in` itself (never another overlapping range).
  // Decrypting with padding holds the last block back until Final.
  std::size_t Update(const void* in, std::size_t size, void* out);
  void Update(std::string_view in, std::string& out);
  // Ends the data: writes the last block (up to 16 bytes, room needed) and returns its size.
  // Decrypting throws CryptoError when the data is not whole blocks or the padding is wrong.
  std::size_t Final(void* out);
  void Final(std::string& out);

private:
  struct State;
  std::unique_ptr<State> s_;
};

std::string AesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view data, AesPadding padding);
std::string AesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view data, AesPadding padding);

}  // namespace qpx
