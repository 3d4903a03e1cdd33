#pragma once
// Writer of the enciphered stabilisation side-car ("<movie file name>.HLXL").
// It is the side-car reader with a list of sections to write: Commit reads
// the file as it stands, merges the queued sections into what it held
// (replacing sections of the same id, keeping every other one) and writes the
// whole file anew:
//
//   header  0  bytes "LXLH"                  plain stream, sections by id:
//           4  u32 0x00010000                  0  u32 id ('Stab' = 0x53746162)
//           8  u64 size of the body            4  u32 version
//          16  16 zero bytes                   8  u64 data size n
//          32  body: the plain stream,        16  n bytes of data
//              enciphered (AES-256-CBC, PKCS #7)
//
// All numbers little-endian. The new file is written beside the old one
// under a private temporary name and renamed over it only once it is whole
// and on disk, so a failed write never costs the sections already stored.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "libs/mediainfo/sidecar/HLXLibCryptedFileReader.h"
#include "libs/mediainfo/sidecar/SidecarCipher.h"
#include "libs/optra/dll/HLXCrypt.h"

class HLXLibCryptedFileWriter : public HLXLibCryptedFileReader {
 public:
  struct Section {
    std::uint32_t version = 0;
    std::vector<std::uint8_t> data;
  };
  using SectionMap = std::map<std::uint32_t, Section>;

  // The cipher pair in force (the settings, else the built-in pair).
  explicit HLXLibCryptedFileWriter(const char16_t* path);
  HLXLibCryptedFileWriter(const char16_t* path, const hlx::mediainfo::SidecarCipher& cipher);
  ~HLXLibCryptedFileWriter() override;

  // Queues one section; false when a section of that id is already queued.
  virtual bool SetData(std::uint32_t id, std::uint32_t version, std::vector<std::uint8_t> data);
  // Merges the queued sections into the file. A missing file counts as
  // empty and one that reads but is no valid side-car is replaced; a file
  // that exists but cannot be read fails the commit and is left as it is.
  virtual bool Commit();

  // The plain section stream of the sections, in id order.
  static std::vector<std::uint8_t> SerialiseSections(const SectionMap& sections);

 protected:
  // Enciphers the sections and replaces the file with them.
  virtual bool writeCore(const SectionMap& sections);
  // Writes all of `bytes` to the open temporary file; false on any failure.
  virtual bool WriteChunk(int fd, std::span<const std::uint8_t> bytes);

 private:
  enum class Existing { Missing, Sections, Replace, Unreadable };
  Existing ReadExisting(SectionMap& sections);

  std::string path_;  // UTF-8
  hlx::optra::HLXCrypt crypt_;
  SectionMap queued_;
  std::uint32_t existingMode_ = 0;  // permission bits of the file replaced, 0 for none
};

namespace hlx::optra {

// The four characters of a section id, most significant byte first.
std::string SectionIdText(std::uint32_t id);

// Whether the clip's side-car holds a valid stabilisation section for the
// mode (1 'Stab', 2 'StH0', 3 'StH1'): accepted version, size 8 + 48 x count
// and at least 32. Any other mode is refused before the disk is touched.
bool HasStabParamSidecar(const char16_t* clipPath, std::int32_t mode);

}  // namespace hlx::optra
