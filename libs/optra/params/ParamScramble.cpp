#include "libs/optra/params/ParamScramble.h"

#include "platform/text/Text.h"

namespace hlx::optra {
namespace {

// The two state words start from these seeds for every file.
constexpr std::uint32_t kSeedA = 0x6A09E667u;
constexpr std::uint32_t kSeedB = 0xBB67AE85u;
// Per byte each word is advanced from the other one's old value.
constexpr std::uint32_t kAddA = 0x9E3779B9u;
constexpr std::uint32_t kMaskA = 0x85EBCA6Bu;
constexpr std::uint32_t kAddB = 0x7F4A7C15u;
constexpr std::uint32_t kMaskB = 0xC2B2AE35u;
// The key byte is taken from bits 13..20 of the combined words.
constexpr int kKeyShift = 13;

}  // namespace

void ScrambleParamBytes(std::uint8_t* bytes, std::size_t size) {
  std::uint32_t a = kSeedA;
  std::uint32_t b = kSeedB;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint32_t nextA = (b + kAddA) ^ kMaskA;
    const std::uint32_t nextB = (a ^ kMaskB) + kAddB;
    a = nextA;
    b = nextB;
    const std::uint32_t key = ((a + b) ^ (a - (b << 7))) >> kKeyShift;
    bytes[i] ^= static_cast<std::uint8_t>(key);
  }
}

void ScrambleParamBytes(char* bytes, std::size_t size) {
  ScrambleParamBytes(reinterpret_cast<std::uint8_t*>(bytes), size);
}

bool IsScrambledParamFileName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return false;
  return hlx::text::EqualsIgnoreAsciiCase(name.substr(dot + 1), "pin");
}

}  // namespace hlx::optra
