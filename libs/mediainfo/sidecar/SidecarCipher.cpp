/*
 * Supplies the key and initialisation vector of the side-car cipher. LoadSidecarCipher starts from
 * BuiltInSidecarCipher and lays over it whatever SettingOfSize finds, one half at a time, so a
 * setting may replace the key alone or the vector alone. Nothing is kept here between calls: a
 * changed setting is picked up by the next load, not by a cipher object already built.
 */
#include "libs/mediainfo/sidecar/SidecarCipher.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/registry/Registry.h"

namespace hlx::mediainfo {

namespace {

// The pair is kept as two masks whose exclusive or is the value, so that
// neither half appears in the program as it is.
constexpr std::uint8_t kKeyMaskA[32] = {
    0x90, 0xD1, 0x0E, 0xDD, 0x26, 0x6C, 0x09, 0xB3, 0x6C, 0xE6, 0x1C, 0x34, 0x16, 0x77, 0xE4, 0xD8,
    0x7E, 0x0A, 0xA0, 0x64, 0xBD, 0xA1, 0xCB, 0x31, 0xE9, 0xDB, 0x13, 0x6A, 0x24, 0x34, 0xCB, 0x02};
constexpr std::uint8_t kKeyMaskB[32] = {
    0x36, 0x57, 0x12, 0x16, 0xD8, 0x33, 0x58, 0xFF, 0xEC, 0x0E, 0x2B, 0x86, 0x9B, 0x13, 0x5C, 0x99,
    0xEB, 0x4C, 0xD6, 0xAB, 0x93, 0xC6, 0x2F, 0xA6, 0x7B, 0x67, 0x11, 0x20, 0xE1, 0x92, 0xFD, 0x75};
constexpr std::uint8_t kIvMaskA[16] = {0xD8, 0x11, 0xA4, 0xCE, 0x1B, 0x44, 0x26, 0xD3,
                                       0x26, 0xCE, 0x75, 0x91, 0x58, 0xD7, 0xF8, 0x00};
constexpr std::uint8_t kIvMaskB[16] = {0xF7, 0x60, 0xE7, 0xFF, 0x83, 0x6E, 0xAF, 0xED,
                                       0xEE, 0x5B, 0x2D, 0xFF, 0x34, 0xF6, 0xE3, 0xA0};

std::optional<std::vector<std::uint8_t>> SettingOfSize(std::string_view name, std::size_t size) {
  // The order gives the current user precedence. A value of the wrong size does not end the
  // search: a 15-byte vector there still lets a 16-byte one from the local machine be used.
  for (const hlx::registry::Hive hive : {hlx::registry::Hive::CurrentUser, hlx::registry::Hive::LocalMachine}) {
    auto value = hlx::registry::GetBinary(hive, kSidecarCipherKeyPath, name);
    if (value && value->size() == size) return value;
  }
  return std::nullopt;
}

}  // namespace

SidecarCipher BuiltInSidecarCipher() {
  SidecarCipher cipher{};
  for (std::size_t i = 0; i < cipher.key.size(); ++i) cipher.key[i] = kKeyMaskA[i] ^ kKeyMaskB[i];
  for (std::size_t i = 0; i < cipher.iv.size(); ++i) cipher.iv[i] = kIvMaskA[i] ^ kIvMaskB[i];
  return cipher;
}

SidecarCipher LoadSidecarCipher() {
  // Filled before the settings are read, so an exception at any point below still leaves a
  // complete pair to return.
  SidecarCipher cipher = BuiltInSidecarCipher();
  try {
    if (auto key = SettingOfSize(kSidecarCipherKeyName, cipher.key.size()))
      std::copy(key->begin(), key->end(), cipher.key.begin());
    if (auto iv = SettingOfSize(kSidecarCipherIvName, cipher.iv.size()))
      std::copy(iv->begin(), iv->end(), cipher.iv.begin());
  } catch (...) {
    // An unreadable settings store leaves the built-in pair in force.
  }
  return cipher;
}

}  // namespace hlx::mediainfo
