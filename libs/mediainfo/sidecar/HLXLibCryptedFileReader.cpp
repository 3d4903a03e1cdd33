/*
 * Turns a side-car file into a map from section id to version and data. Load reads the file from
 * disk and hands its bytes to LoadFromBytes, which checks the header, deciphers the body and has
 * EnterSections cut the plain bytes into sections. Both loaders empty the map first and leave it
 * empty on failure, so one reader can be loaded again and never shows part of a file. GetData
 * answers from that map; IsVersionSupported needs no load.
 */
#include "libs/mediainfo/sidecar/HLXLibCryptedFileReader.h"

#include <stdio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "libs/mediainfo/tables/InformationHelpers.h"
#include "platform/bytes/ByteReader.h"
#include "platform/fs/RegularFile.h"
#include "platform/text/Text.h"

namespace {

using namespace hlx::mediainfo;

using hlx::bytes::LoadLE32;
using hlx::bytes::LoadLE64;

// Reads exactly `size` bytes; false on a short read.
bool ReadFully(std::FILE* file, std::uint8_t* data, std::size_t size) {
  return size == 0 || std::fread(data, 1, size, file) == size;
}

}  // namespace

HLXLibCryptedFileReader::HLXLibCryptedFileReader(const char16_t* path)
    : path_(path ? path : u""), crypt_() {}

HLXLibCryptedFileReader::HLXLibCryptedFileReader(const char16_t* path, const SidecarCipher& cipher)
    : path_(path ? path : u""), crypt_(cipher) {}

HLXLibCryptedFileReader::~HLXLibCryptedFileReader() = default;

bool HLXLibCryptedFileReader::Load() {
  try {
    sections_.clear();
    // A failed size query gives 0 and is refused with every file too short
    // to hold a header and a body.
    const std::uint64_t size = GetFileSizeOf(path_.c_str());
    // A file of exactly 32 bytes has a header but no body and is refused; 33 bytes pass this test.
    if (size <= kSidecarHeaderSize || size > kSidecarMaximumSize) return false;
    const int fd = hlx::fs::OpenRegularFileForReading(hlx::text::Utf16ToUtf8(path_));
    if (fd < 0) return false;
    // From here the stream owns the descriptor and fclose closes both; only when fdopen fails must
    // the descriptor be closed by itself.
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
      ::close(fd);
      return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // The size was asked before the open, so a file that has shrunk since ends in a short read and
    // false.
    const bool read = ReadFully(file, bytes.data(), kSidecarHeaderSize) &&
                      ReadFully(file, bytes.data() + kSidecarHeaderSize, bytes.size() - kSidecarHeaderSize);
    std::fclose(file);
    if (!read) return false;
    return LoadFromBytes(bytes);
  } catch (...) {
    sections_.clear();
    return false;
  }
}

bool HLXLibCryptedFileReader::LoadFromBytes(std::span<const std::uint8_t> file) {
  try {
    sections_.clear();
    if (file.size() <= kSidecarHeaderSize || file.size() > kSidecarMaximumSize) return false;
    const std::uint8_t* header = file.data();
    if (LoadLE32(header) != kSidecarCode || LoadLE32(header + 4) != kSidecarVersion) return false;
    const std::span<const std::uint8_t> body = file.subspan(kSidecarHeaderSize);
    // The enciphered size is compared, padding included: 4824 plain bytes make 4832 of cipher
    // text, so a minimum of 4824 is met.
    if (body.size() < LoadLE64(header + 8)) return false;
    std::vector<std::uint8_t> plain;
    if (!crypt_.Decrypt(body.data(), body.size(), plain)) return false;
    if (EnterSections(plain)) return true;
    sections_.clear();
    return false;
  } catch (...) {
    sections_.clear();
    return false;
  }
}

bool HLXLibCryptedFileReader::EnterSections(std::span<const std::uint8_t> plain) {
  std::uint64_t offset = 0;
  // The offset never passes the end of the plain bytes, so this unsigned subtraction cannot wrap.
  while (plain.size() - offset >= kSidecarSectionHeadSize) {
    const std::uint8_t* head = plain.data() + offset;
    const std::uint32_t id = LoadLE32(head);
    const std::uint32_t version = LoadLE32(head + 4);
    const std::uint64_t dataSize = LoadLE64(head + 8);
    offset += kSidecarSectionHeadSize;
    if (dataSize > plain.size() - offset) return false;
    if (!sections_.contains(id)) {  // the first section of an id wins
      Section& section = sections_[id];
      section.version = version;
      section.data.assign(plain.begin() + offset, plain.begin() + offset + dataSize);
    }
    // A repeated id is stepped over too, so the next head is found; with no data the head alone
    // has moved the offset, so the loop ends.
    offset += dataSize;
  }
  return true;
}

bool HLXLibCryptedFileReader::GetData(std::uint32_t id, std::uint32_t& version, std::vector<std::uint8_t>& data) const {
  const auto found = sections_.find(id);
  // An unknown id leaves both output arguments as they were.
  if (found == sections_.end()) return false;
  version = found->second.version;
  data = found->second.data;
  return true;
}

bool HLXLibCryptedFileReader::IsVersionSupported(int mode, std::uint32_t version) const {
  switch (mode) {
    case 1: return version == 0x10001 || version == 0x10003;
    case 2:
    case 3: return version == 0x10003;
    default: return false;
  }
}
