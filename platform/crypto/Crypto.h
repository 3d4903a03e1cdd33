#pragma once
// AES-256 in CBC mode with PKCS#7 block padding, and SHA-256, over OpenSSL's
// libcrypto. Every call returns false on any failure and leaves no partial
// output behind.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hlx::crypto {

using Aes256Key = std::array<std::uint8_t, 32>;
using AesIv = std::array<std::uint8_t, 16>;
using Sha256Digest = std::array<std::uint8_t, 32>;

bool Aes256CbcEncrypt(const Aes256Key& key, const AesIv& iv, std::span<const std::uint8_t> plain,
                      std::vector<std::uint8_t>& cipher);
// Fails for a cipher text that is empty, not a whole number of blocks, or
// whose padding is wrong (a wrong key shows up here too).
bool Aes256CbcDecrypt(const Aes256Key& key, const AesIv& iv, std::span<const std::uint8_t> cipher,
                      std::vector<std::uint8_t>& plain);

bool Sha256(std::span<const std::uint8_t> data, Sha256Digest& digest);

}  // namespace hlx::crypto
