#pragma once
// Deciphers the stabilisation side-car body: AES-256 in CBC mode with
// standard block padding, under the format's cipher pair.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/mediainfo/sidecar/SidecarCipher.h"

class HLXCrypt {
 public:
  HLXCrypt();  // the pair in force (LoadSidecarCipher)
  explicit HLXCrypt(const hlx::mediainfo::SidecarCipher& cipher);
  virtual ~HLXCrypt();

  // The plain bytes of `size` bytes of cipher text; false (out emptied) for
  // null data, a size that is not a whole number of blocks, bad padding or
  // any other failure.
  bool Decrypt(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) const;

 private:
  hlx::crypto::AesIv iv_;
  hlx::crypto::Aes256Key key_;
};
