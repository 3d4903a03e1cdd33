// The side-car reader on arbitrary bytes. The first byte chooses how the
// rest is used: even, as a whole side-car file; odd, as the deciphered body,
// which is enciphered here and put behind a valid header (random bytes
// almost never decipher, so this is how the section walk gets exercised).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "libs/mediainfo/sidecar/HLXLibCryptedFileReader.h"
#include "libs/mediainfo/sidecar/StabParamSidecar.h"

namespace {

const hlx::mediainfo::SidecarCipher& Cipher() {
  static const hlx::mediainfo::SidecarCipher cipher = hlx::mediainfo::BuiltInSidecarCipher();
  return cipher;
}

std::vector<std::uint8_t> WithHeader(std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> cipherText;
  if (!hlx::crypto::Aes256CbcEncrypt(Cipher().key, Cipher().iv, body, cipherText)) return {};
  std::vector<std::uint8_t> file = {0x4C, 0x58, 0x4C, 0x48, 0x00, 0x00, 0x01, 0x00};  // 'HLXL', version 1.0
  file.resize(32, 0);  // minimum body size 0, spare bytes
  file.insert(file.end(), cipherText.begin(), cipherText.end());
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::vector<std::uint8_t> file =
      (data[0] & 1) ? WithHeader(rest) : std::vector<std::uint8_t>(rest.begin(), rest.end());
  HLXLibCryptedFileReader reader(u"", Cipher());
  if (!reader.LoadFromBytes(file)) return 0;
  for (int mode = 0; mode <= 4; ++mode) {
    hlx::mediainfo::HasStabParams(reader, mode, 0);
    hlx::mediainfo::HasStabParams(reader, mode, 100);
  }
  return 0;
}
