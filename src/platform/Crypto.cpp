/*
 * Provides hashes, HMAC, PBKDF2, AES-CBC and random bytes on OpenSSL, and RC4 and hex output in
 * plain code. Failures that OpenSSL reports are turned into CryptoError by Fail, so callers see
 * exceptions instead of return codes. The hash classes share one EVP context wrapper. AesCbc keeps
 * its cipher context and an input byte count between Update and Final, and Rc4 keeps its
 * permutation and indices between Process calls, so data may be fed in pieces. Lengths bound for
 * OpenSSL's int parameters are checked or sliced to fit.
 */
#include "platform/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace qpx {

namespace {

// EVP counts in int: feed larger blocks in slices (a multiple of the AES block).
constexpr std::size_t kSlice = std::size_t{1} << 30;

[[noreturn]] void Fail(const std::string& what) { throw CryptoError("CryptoError", what); }

// Owns one EVP_MD_CTX started for the given digest; a null context or a failed init throws from
// the constructor.
struct Digest {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  explicit Digest(const EVP_MD* md) {
    if (!ctx || EVP_DigestInit_ex(ctx, md, nullptr) != 1) Fail("Cannot start a hash");
  }
  ~Digest() { EVP_MD_CTX_free(ctx); }
  // Zero-length updates skip OpenSSL, so an empty view's data pointer is never passed on.
  void Update(const void* data, std::size_t size) {
    if (size && EVP_DigestUpdate(ctx, data, size) != 1) Fail("Hashing failed");
  }
  // N must equal the digest's size; a mismatch throws instead of returning a partly filled array.
  template <std::size_t N>
  std::array<std::uint8_t, N> Final() {
    std::array<std::uint8_t, N> d{};
    unsigned len = 0;
    if (EVP_DigestFinal_ex(ctx, d.data(), &len) != 1 || len != N) Fail("Hashing failed");
    return d;
  }
};

}  // namespace

// ---- hashes -----------------------------------------------------------------------------------------

struct Md5::State : Digest {
  State() : Digest(EVP_md5()) {}
};
Md5::Md5() : s_(std::make_unique<State>()) {}
Md5::~Md5() = default;
void Md5::Update(const void* data, std::size_t size) { s_->Update(data, size); }
Md5Digest Md5::Final() { return s_->Final<16>(); }
Md5Digest Md5::Of(std::string_view data) {
  Md5 h;
  h.Update(data);
  return h.Final();
}

struct Sha256::State : Digest {
  State() : Digest(EVP_sha256()) {}
};
Sha256::Sha256() : s_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
void Sha256::Update(const void* data, std::size_t size) { s_->Update(data, size); }
Sha256Digest Sha256::Final() { return s_->Final<32>(); }
Sha256Digest Sha256::Of(std::string_view data) {
  Sha256 h;
  h.Update(data);
  return h.Final();
}

// Only 256, 384 and 512 bits are accepted, giving 32, 48 or 64 bytes. 256 reuses Sha256, while the
// others use a local Digest.
std::string Sha2(int bits, std::string_view data) {
  if (bits == 256) return AsBytes(Sha256::Of(data));
  if (bits != 384 && bits != 512) Fail("SHA-2 has no " + std::to_string(bits) + "-bit digest here");
  Digest d(bits == 384 ? EVP_sha384() : EVP_sha512());
  d.Update(data.data(), data.size());
  return bits == 384 ? AsBytes(d.Final<48>()) : AsBytes(d.Final<64>());
}

Sha256Digest HmacSha256(std::string_view key, std::string_view data) {
  Sha256Digest d{};
  unsigned len = 0;
  // HMAC takes the key length as int, so longer keys are refused before the call. A null return or
  // a length other than 32 throws.
  if (key.size() > INT_MAX ||
      !HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), d.data(), &len) ||
      len != d.size())
    Fail("Cannot compute an HMAC");
  return d;
}

std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations, std::size_t length) {
  // Iterations below 1 and sizes that don't fit OpenSSL's int parameters throw; the derived key is
  // `length` bytes long.
  if (iterations < 1 || password.size() > INT_MAX || salt.size() > INT_MAX || length > INT_MAX)
    Fail("Bad PBKDF2 parameters");
  std::string key(length, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                        EVP_sha256(), static_cast<int>(length), reinterpret_cast<unsigned char*>(key.data())) != 1)
    Fail("Cannot derive a key");
  return key;
}

// Lower-case, two digits per byte, high nibble first: byte 0xA5 gives "a5", and empty input gives
// an empty string.
std::string ToHex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Different sizes return false at once, and empty inputs are equal without the call. Equal-sized
// inputs go to CRYPTO_memcmp, whose time depends on the length, not on where the bytes differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0);
}

// RAND_bytes takes an int count, so large requests go in pieces of at most INT_MAX bytes.
void RandomBytes(void* buffer, std::size_t size) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    int n = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    if (RAND_bytes(p, n) != 1) Fail("The system's random source failed");
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::string RandomBytes(std::size_t size) {
  std::string out(size, '\0');
  RandomBytes(out.data(), size);
  return out;
}

// ---- RC4 --------------------------------------------------------------------------------------------

Rc4::Rc4(std::string_view key) {
  // Key scheduling starts from the identity permutation and mixes in the key bytes cyclically. A
  // 5-byte key is used as bytes 0 to 4 over and over, and uint8_t arithmetic wraps j modulo 256.
  if (key.empty() || key.size() > 256) Fail("RC4 keys are 1 to 256 bytes");
  for (int k = 0; k < 256; ++k) s_[k] = static_cast<std::uint8_t>(k);
  std::uint8_t j = 0;
  for (std::size_t k = 0; k < 256; ++k) {
    j = static_cast<std::uint8_t>(j + s_[k] + static_cast<std::uint8_t>(key[k % key.size()]));
    std::swap(s_[k], s_[j]);
  }
}

// Each byte advances i_ and j_, swaps two entries and XORs in one keystream byte. Because the
// state persists, successive calls continue one keystream, and applying the same keystream again
// restores the data.
void Rc4::Process(void* data, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(data);
  for (std::size_t k = 0; k < size; ++k) {
    i_ = static_cast<std::uint8_t>(i_ + 1);
    j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    p[k] ^= s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])];
  }
}

// Works on a copy, so the caller's bytes stay unchanged.
std::string Rc4::Process(std::string_view data) {
  std::string out(data);
  Process(out.data(), out.size());
  return out;
}

// ---- AES-CBC ----------------------------------------------------------------------------------------

struct AesCbc::State {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  bool encrypt = true;
  bool padding = false;
  std::uint64_t total = 0;
  ~State() { EVP_CIPHER_CTX_free(ctx); }
};

AesCbc::AesCbc(Direction direction, std::string_view key, std::string_view iv, AesPadding padding)
    : s_(std::make_unique<State>()) {
  // Key length picks the variant: 16 bytes gives AES-128, 24 gives AES-192 and 32 gives AES-256.
  // Any other length throws.
  const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cbc()
                             : key.size() == 24 ? EVP_aes_192_cbc()
                             : key.size() == 32 ? EVP_aes_256_cbc()
                                                : nullptr;
  if (!cipher) Fail("AES keys are 16, 24 or 32 bytes");
  if (iv.size() != 16) Fail("The AES IV is 16 bytes");
  s_->encrypt = direction == Direction::Encrypt;
  s_->padding = padding == AesPadding::Pkcs7;
  if (!s_->ctx ||
      EVP_CipherInit_ex(s_->ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                        reinterpret_cast<const unsigned char*>(iv.data()), s_->encrypt ? 1 : 0) != 1)
    Fail("Cannot set up the AES key");
  // Switched after init. Without padding EVP accepts only whole blocks, which Final checks first
  // to give its own message.
  EVP_CIPHER_CTX_set_padding(s_->ctx, s_->padding ? 1 : 0);
}

AesCbc::~AesCbc() = default;

// EVP may hold back up to one block, so `out` needs room for size + 16 bytes and the return may be
// less than size. `total` counts input for Final's block check.
std::size_t AesCbc::Update(const void* in, std::size_t size, void* out) {
  auto* src = static_cast<const unsigned char*>(in);
  auto* dst = static_cast<unsigned char*>(out);
  std::size_t written = 0;
  for (std::size_t off = 0; off < size; off += kSlice) {
    int n = static_cast<int>(std::min(kSlice, size - off));
    int len = 0;
    if (EVP_CipherUpdate(s_->ctx, dst + written, &len, src + off, n) != 1)
      Fail(s_->encrypt ? "AES encryption failed" : "AES decryption failed");
    written += static_cast<std::size_t>(len);
  }
  s_->total += size;
  return written;
}

void AesCbc::Update(std::string_view in, std::string& out) {
  std::size_t at = out.size();
  // Makes room for the worst case of one extra block, then trims to what EVP wrote.
  out.resize(at + in.size() + 16);
  out.resize(at + Update(in.data(), in.size(), out.data() + at));
}

// Decrypting needs whole blocks in either padding mode, while encrypting needs them only without
// padding. Encrypting 20 bytes with PKCS#7 gives 16 bytes from Update and 16 from Final: the last
// 4 data bytes plus 12 padding bytes.
std::size_t AesCbc::Final(void* out) {
  if (!s_->encrypt && s_->total % 16 != 0) Fail("The encrypted data is not a whole number of 16-byte blocks");
  if (s_->encrypt && !s_->padding && s_->total % 16 != 0) Fail("The data is not a whole number of 16-byte blocks");
  int len = 0;
  if (EVP_CipherFinal_ex(s_->ctx, static_cast<unsigned char*>(out), &len) != 1)
    Fail(s_->encrypt ? "AES encryption failed" : "The decrypted data has no valid padding (a wrong key or cut data)");
  return static_cast<std::size_t>(len);
}

void AesCbc::Final(std::string& out) {
  std::size_t at = out.size();
  // Final writes at most one block, so 16 bytes of room suffice before trimming.
  out.resize(at + 16);
  out.resize(at + Final(out.data() + at));
}

std::string AesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view data, AesPadding padding) {
  AesCbc c(AesCbc::Direction::Encrypt, key, iv, padding);
  std::string out;
  c.Update(data, out);
  c.Final(out);
  return out;
}

// One-shot: a fresh context per call. With PKCS#7 the padding is checked and removed by Final.
std::string AesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view data, AesPadding padding) {
  AesCbc c(AesCbc::Direction::Decrypt, key, iv, padding);
  std::string out;
  c.Update(data, out);
  c.Final(out);
  return out;
}

}  // namespace qpx
