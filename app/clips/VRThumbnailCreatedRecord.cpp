/*
 * Hashes a clip path's UTF-16 bytes in two 64-bit lanes and folds them into one non-zero value.
 */
#include "app/clips/VRThumbnailCreatedRecord.h"

#include <cstring>

std::uint64_t VRClipPathHash(std::u16string_view path) {
  // The path's bytes sixteen at a time in two independent lanes (multiply
  // and fold), so that the multiplications overlap.
  const char* bytes = reinterpret_cast<const char*>(path.data());
  std::size_t left = path.size() * sizeof(char16_t);
  std::uint64_t a = 0x9E3779B97F4A7C15ull ^ left;
  std::uint64_t b = 0xC2B2AE3D27D4EB4Full;
  while (left >= 16) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, bytes, 8);
    std::memcpy(&y, bytes + 8, 8);
    a = (a ^ x) * 0xFF51AFD7ED558CCDull;
    b = (b ^ y) * 0xC4CEB9FE1A85EC53ull;
    a ^= a >> 32;
    b ^= b >> 29;
    bytes += 16;
    left -= 16;
  }
  // The last 2 to 14 bytes are padded with zeros; the length mixed into `a` at the start tells
  // them from real zero units.
  if (left != 0) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, bytes, left < 8 ? left : 8);
    if (left > 8) std::memcpy(&y, bytes + 8, left - 8);
    a = (a ^ x) * 0xFF51AFD7ED558CCDull;
    b = (b ^ y) * 0xC4CEB9FE1A85EC53ull;
  }
  std::uint64_t h = (a ^ (b >> 31) ^ (b << 33)) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  // 0 means "not given" in a record's pathHash, so it becomes 1.
  return h == 0 ? 1 : h;
}
