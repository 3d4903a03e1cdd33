#pragma once
// Reader of the enciphered stabilisation side-car that lies next to a movie
// ("<movie file name>.HLXL"). The file is a 32-byte plain header followed
// by the enciphered body; the body deciphers to a run of sections, each a
// 16-byte head (id, version, data size n) and n bytes of data:
//
//   header  0  u32 'HLXL' (file bytes "LXLH")   body  0  u32 section id
//           4  u32 version 0x00010000                 4  u32 section version
//           8  u64 minimum body size                  8  u64 data size n
//          16  16 bytes, not read                    16  n bytes of data
//
// All numbers are little-endian. Every size in the file is checked against
// what remains before it is used: the cipher is shared by every copy of the
// program and protects nothing, so the content is as untrusted as any input.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "libs/mediainfo/sidecar/HLXCrypt.h"

namespace hlx::mediainfo {

inline constexpr std::uint32_t kSidecarCode = 0x484C584C;  // 'HLXL'
inline constexpr std::uint32_t kSidecarVersion = 0x00010000;
inline constexpr std::uint64_t kSidecarHeaderSize = 32;
inline constexpr std::uint64_t kSidecarSectionHeadSize = 16;
// Far beyond any real side-car (a day of 240 fps records in three sections
// stays below it); a larger file is refused rather than read into memory.
inline constexpr std::uint64_t kSidecarMaximumSize = std::uint64_t{1} << 30;

inline constexpr std::uint32_t kSectionStab = 0x53746162;  // 'Stab', mode 1
inline constexpr std::uint32_t kSectionStH0 = 0x53744830;  // 'StH0', mode 2
inline constexpr std::uint32_t kSectionStH1 = 0x53744831;  // 'StH1', mode 3

// The section of a stabilisation mode, for the reader and the writer alike;
// 0 for any other mode.
constexpr std::uint32_t StabSectionOfMode(int mode) {
  return mode == 1 ? kSectionStab : mode == 2 ? kSectionStH0 : mode == 3 ? kSectionStH1 : 0;
}

}  // namespace hlx::mediainfo

class HLXLibCryptedFileReader {
 public:
  explicit HLXLibCryptedFileReader(const char16_t* path);
  HLXLibCryptedFileReader(const char16_t* path, const hlx::mediainfo::SidecarCipher& cipher);
  virtual ~HLXLibCryptedFileReader();

  // Reads, checks and deciphers the file and enters its sections; false when
  // any of it fails (the map then stays empty).
  virtual bool Load();
  // The version and data of a section; false for an id that is not there.
  virtual bool GetData(std::uint32_t id, std::uint32_t& version, std::vector<std::uint8_t>& data) const;
  // Mode 1 takes versions 0x10001 and 0x10003, modes 2 and 3 take 0x10003.
  virtual bool IsVersionSupported(int mode, std::uint32_t version) const;

  // Load over the bytes of a whole file held in memory.
  bool LoadFromBytes(std::span<const std::uint8_t> file);
  // The ids of the sections entered, ascending.
  std::vector<std::uint32_t> GetIds() const {
    std::vector<std::uint32_t> ids;
    for (const auto& entry : sections_) ids.push_back(entry.first);
    return ids;
  }

 private:
  struct Section {
    std::uint32_t version = 0;
    std::vector<std::uint8_t> data;
  };
  bool EnterSections(std::span<const std::uint8_t> plain);

  std::u16string path_;
  HLXCrypt crypt_;
  std::map<std::uint32_t, Section> sections_;
};
