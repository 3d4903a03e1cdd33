/*
 * Turns an enciphered side-car body into plain bytes under a cipher pair fixed at construction,
 * and folds a refused input, a failed decipher step and an exception alike into false with an
 * empty output.
 */
#include "libs/mediainfo/sidecar/HLXCrypt.h"

#include <span>

#include "app/foundation/HLXSharedHelpers.h"

HLXCrypt::HLXCrypt() : HLXCrypt(hlx::mediainfo::LoadSidecarCipher()) {}

HLXCrypt::HLXCrypt(const hlx::mediainfo::SidecarCipher& cipher) : iv_(cipher.iv), key_(cipher.key) {}

HLXCrypt::~HLXCrypt() = default;

bool HLXCrypt::Decrypt(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) const {
  // Emptied before the input is looked at, so `data` must not point into `out`.
  out.clear();
  if (data == nullptr || size == 0) return false;
  try {
    if (!hlx::crypto::Aes256CbcDecrypt(key_, iv_, std::span<const std::uint8_t>(data, size), out)) {
      out.clear();
      return false;
    }
  } catch (...) {
    out.clear();
    return false;
  }
  DebugPrint("Decrypt cbDecryptedData=%lu, cbData=%lu \n", static_cast<unsigned long>(out.size()),
             static_cast<unsigned long>(size));
  return true;
}
