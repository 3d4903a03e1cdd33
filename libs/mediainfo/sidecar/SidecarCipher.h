#pragma once
// The cipher pair of the stabilisation side-car format: one 32-byte AES-256
// key and one 16-byte initialisation vector, the same for every side-car.
// The reader and the writer both take them from here. They can be replaced
// by settings (binary values of the right size under kSidecarCipherKeyPath,
// current user first, then local machine); the built-in pair is the default.
//
// The cipher keeps casual eyes off the file and nothing more: the pair ships
// with the program, so a reader must treat the deciphered bytes as untrusted.
#include <string_view>

#include "platform/crypto/Crypto.h"

namespace hlx::mediainfo {

inline constexpr std::string_view kSidecarCipherKeyPath = "Software\\Tovin_Inc_IC\\Halvista\\Stabilization";
inline constexpr std::string_view kSidecarCipherKeyName = "SidecarKey";  // 32 bytes
inline constexpr std::string_view kSidecarCipherIvName = "SidecarIV";    // 16 bytes

struct SidecarCipher {
  hlx::crypto::Aes256Key key;
  hlx::crypto::AesIv iv;
};

// The built-in pair, assembled at run time.
SidecarCipher BuiltInSidecarCipher();
// The pair in force: each half from its setting when that holds a binary
// value of the right size, else the built-in half.
SidecarCipher LoadSidecarCipher();

}  // namespace hlx::mediainfo
