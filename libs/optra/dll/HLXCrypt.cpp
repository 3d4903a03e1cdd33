#include "libs/optra/dll/HLXCrypt.h"

#include <span>

#include "app/foundation/HLXSharedHelpers.h"

namespace hlx::optra {

namespace {

constexpr std::size_t kAesBlock = 16;

}  // namespace

HLXCrypt::HLXCrypt() : HLXCrypt(mediainfo::LoadSidecarCipher()) {}

HLXCrypt::HLXCrypt(const mediainfo::SidecarCipher& cipher) : iv(cipher.iv), key(cipher.key) {}

HLXCrypt::~HLXCrypt() = default;

bool HLXCrypt::Encrypt(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) const {
  if (data == nullptr || size == 0) return false;
  // The padded size: the next whole block above the data.
  const std::size_t expected = (size / kAesBlock + 1) * kAesBlock;
  std::vector<std::uint8_t> cipher;
  try {
    // The library works on copies of the vector and key; ours stay as set.
    if (!crypto::Aes256CbcEncrypt(key, iv, std::span<const std::uint8_t>(data, size), cipher)) return false;
  } catch (...) {
    return false;
  }
  DebugPrint("Encrypt cbEncryptedBinary=%lu, cbData=%lu \n", static_cast<unsigned long>(expected),
             static_cast<unsigned long>(cipher.size()));
  out = std::move(cipher);
  return true;
}

}  // namespace hlx::optra
