/*
 * Answers whether a movie has matching stabilisation records beside it. HasStabParamSidecar builds
 * the side-car's path, probes that it can be opened, loads it through HLXLibCryptedFileReader and
 * passes the reader to HasStabParams, which picks the section of the mode and checks its version
 * and record count. Exceptions end as false or null, so callers need only test the result.
 */
#include "libs/mediainfo/sidecar/StabParamSidecar.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/mediainfo/sidecar/HLXLibCryptedFileReader.h"
#include "libs/mediainfo/tables/InformationHelpers.h"
#include "platform/bytes/ByteReader.h"
#include "platform/fs/RegularFile.h"
#include "platform/text/Text.h"

namespace hlx::mediainfo {

namespace {

constexpr std::u16string_view kSidecarExtension = u".HLXL";
constexpr std::size_t kNameBufferLength = 256;  // name and extension with a terminator

using hlx::bytes::LoadLE64;

}  // namespace

const char16_t* MakeCryptedSidecarPath(const char16_t* moviePath, char16_t (&out)[kSidecarPathLength]) {
  if (moviePath == nullptr) return nullptr;
  try {
    const auto parts = SplitMediaPath(moviePath);
    if (!parts) return nullptr;
    // The movie's own extension stays in the name, so movies that differ only in extension have
    // separate side-cars.
    const std::u16string fileName = parts->name + parts->extension;
    // A bare name of 255 units passes here, but with the five of ".HLXL" and the terminator it
    // needs 261 and fails the copy below.
    if (fileName.size() >= kNameBufferLength) return nullptr;
    const std::u16string path = parts->folder + fileName + std::u16string(kSidecarExtension);
    if (!hlx::text::CopyBounded(out, kSidecarPathLength, path)) return nullptr;
    return out;
  } catch (...) {
    return nullptr;
  }
}

bool HasStabParamSidecar(const char16_t* moviePath, int mode, std::uint32_t frameCount) {
  try {
    char16_t path[kSidecarPathLength];
    if (MakeCryptedSidecarPath(moviePath, path) == nullptr) return false;
    // Only a regular file, opened without waiting: a FIFO of that name
    // would hold the open for ever.
    const int probe = hlx::fs::OpenRegularFileForReading(hlx::text::Utf16ToUtf8(path));
    if (probe < 0) {
      // Saved at once, because the calls that follow may change errno.
      const int error = errno;
      if (error != ENOENT) DebugPrint("fopen Error : %d \n", error);
      return false;
    }
    ::close(probe);

    // The probe's descriptor is not handed on; Load opens the path anew.
    HLXLibCryptedFileReader reader(path);
    return reader.Load() && HasStabParams(reader, mode, frameCount);
  } catch (...) {
    return false;
  }
}

bool HasStabParams(const HLXLibCryptedFileReader& reader, int mode, std::uint32_t frameCount) {
  try {
    const std::uint32_t section = StabSectionOfMode(mode);
    if (section == 0) return false;
    std::uint32_t version = 0;
    std::vector<std::uint8_t> data;
    if (!reader.GetData(section, version, data)) return false;
    if (!reader.IsVersionSupported(mode, version)) return false;
    // Also turns away a section with a count of 0 and no records, which is only 8 bytes long, so a
    // true answer means at least one record.
    if (data.size() < 32) return false;
    const std::uint64_t count = LoadLE64(data.data());
    if (frameCount != 0 && count != frameCount) return false;
    // The count is the file's: compare without forming 8 + 48 * N, which a
    // hostile count would overflow.
    const std::uint64_t records = data.size() - 8;
    // For example, 4808 bytes leave 4800 after the count, which is 100 whole records; one byte
    // more leaves a remainder and is refused.
    return records % kStabRecordSize == 0 && records / kStabRecordSize == count;
  } catch (...) {
    return false;
  }
}

}  // namespace hlx::mediainfo
