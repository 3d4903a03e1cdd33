// A decoded picture's MD5 as `ffmpeg -f framemd5` writes it (32 lowercase
// hex digits), for the tests that set their decoder's pictures beside
// ffmpeg's (FrameHashes). The includer links libavutil.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/md5.h>
}

namespace hlx::testmovies {

inline std::string PictureMd5(const std::vector<std::uint8_t>& bytes) {
  std::uint8_t digest[16];
  av_md5_sum(digest, bytes.data(), static_cast<int>(bytes.size()));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : digest) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace hlx::testmovies
