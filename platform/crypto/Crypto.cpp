/*
 * Wraps OpenSSL's EVP interface for AES-256-CBC and SHA-256. Both cipher directions share one
 * routine that works in a local buffer and hands it over only after the last step succeeded, so a
 * failed call leaves the caller's output as it was. The OpenSSL contexts are owned by smart
 * pointers, which frees them on the early returns as well.
 */
#include "platform/crypto/Crypto.h"

#include <climits>
#include <memory>

#include <openssl/evp.h>

namespace hlx::crypto {
namespace {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

bool RunCipher(bool encrypt, const Aes256Key& key, const AesIv& iv, std::span<const std::uint8_t> in,
               std::vector<std::uint8_t>& out) {
  // EVP takes and returns lengths as int; the margin leaves room for the padding block added to
  // the buffer size below.
  if (in.size() > static_cast<std::size_t>(INT_MAX) - 32) return false;
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
    return false;
  // Padding adds 1 to 16 bytes: 15 bytes become 16, but 16 become 32.
  std::vector<std::uint8_t> buffer(in.size() + 16);
  int written = 0;
  if (EVP_CipherUpdate(ctx.get(), buffer.data(), &written, in.data(), static_cast<int>(in.size())) != 1)
    return false;
  int tail = 0;
  // Writes the padded last block when encrypting; when decrypting, checks the padding and fails if
  // it is malformed.
  if (EVP_CipherFinal_ex(ctx.get(), buffer.data() + written, &tail) != 1) return false;
  buffer.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(tail));
  out = std::move(buffer);
  return true;
}

}  // namespace

bool Aes256CbcEncrypt(const Aes256Key& key, const AesIv& iv, std::span<const std::uint8_t> plain,
                      std::vector<std::uint8_t>& cipher) {
  return RunCipher(true, key, iv, plain, cipher);
}

bool Aes256CbcDecrypt(const Aes256Key& key, const AesIv& iv, std::span<const std::uint8_t> cipher,
                      std::vector<std::uint8_t>& plain) {
  // Padded output has at least one block, so an empty input cannot come from Aes256CbcEncrypt.
  if (cipher.empty() || cipher.size() % 16 != 0) return false;
  return RunCipher(false, key, iv, cipher, plain);
}

bool Sha256(std::span<const std::uint8_t> data, Sha256Digest& digest) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx) return false;
  unsigned int length = 0;
  Sha256Digest result{};
  if (EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), result.data(), &length) != 1 || length != result.size())
    return false;
  digest = result;
  return true;
}

}  // namespace hlx::crypto
