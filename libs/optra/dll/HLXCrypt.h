#pragma once
// Enciphers a buffer with AES-256 in CBC mode with block padding, for the
// writer of the enciphered stabilisation side-car. The object carries the
// initialisation vector and the key; the default pair is the side-car
// format's pair in force (the settings, else the built-in pair), the same
// one its readers decipher with.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/mediainfo/sidecar/SidecarCipher.h"
#include "platform/crypto/Crypto.h"

namespace hlx::optra {

class HLXCrypt {
 public:
  HLXCrypt();
  explicit HLXCrypt(const mediainfo::SidecarCipher& cipher);
  virtual ~HLXCrypt();

  // The cipher text of `size` bytes (a whole number of blocks, one block of
  // padding added to a whole plain block) in `out`; false, leaving `out`
  // untouched, for null data, a size of 0 or any failure.
  bool Encrypt(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) const;

  crypto::AesIv iv{};
  crypto::Aes256Key key{};
};

}  // namespace hlx::optra
