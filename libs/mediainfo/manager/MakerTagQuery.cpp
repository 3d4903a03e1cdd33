/*
 * Finds Exif tags in a parsed thumbnail or a bare TIFF stream and converts the answers for the
 * caller. For a TIFF stream, Parse must succeed first: it copies the bytes and records up to three
 * directories, which Query then searches in order. The free helpers work on either source through
 * ExifTagQuery and report a missing tag and one of the wrong form alike, as nullopt.
 */
#include "libs/mediainfo/manager/MakerTagQuery.h"

#include <cstring>
#include <limits>

#include "libs/container/maker/VppTHM.h"
#include "libs/container/maker/YbvTIFFIDF.h"

namespace hlx::mediainfo {

bool ThumbnailTagQuery::Query(std::uint32_t tag, YbxVAR& out, const YbxVAR* index) {
  return thumbnail_.GetProperty(tag, out, 0, index);
}

// The directory records point into stream, so its bytes must not move while they are in use. Parse
// clears the records before it refills the stream.
struct TiffStreamTagQuery::State {
  std::vector<std::uint8_t> stream;
  bool bigEndian = false;
  std::vector<YbvTiffDirectoryRecord> directories;  // IFD0, Exif, maker note
};

TiffStreamTagQuery::TiffStreamTagQuery() : state_(std::make_unique<State>()) {}
// Defined here because unique_ptr can only delete State where the type is complete.
TiffStreamTagQuery::~TiffStreamTagQuery() = default;

namespace {

// An out-of-line value may start anywhere inside the stream.
constexpr std::uint64_t kLargestValuePosition = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kTagExifDirectory = 34665;
constexpr std::uint32_t kTagMakerNote = 37500;

}  // namespace

bool TiffStreamTagQuery::Parse(const std::uint8_t* stream, std::uint64_t length) {
  State& s = *state_;
  s.directories.clear();
  // Eight bytes hold the byte order mark, the number 42 and the offset of IFD0. The upper bound
  // keeps the 32-bit cast below exact.
  if (stream == nullptr || length < 8 || length > std::numeric_limits<std::uint32_t>::max()) return false;
  s.stream.assign(stream, stream + length);
  const std::uint8_t* tiff = s.stream.data();
  const auto tiffLength = static_cast<std::uint32_t>(length);
  std::uint16_t order = 0;
  if (!ybv::tiff::ReadByteOrder(tiff, tiffLength, &order)) return false;
  s.bigEndian = order == kYbvTiffBigEndian;
  if (ybv::tiff::Load16(tiff + 2, s.bigEndian) != 42) return false;
  const std::uint32_t ifd0 = ybv::tiff::Load32(tiff + 4, s.bigEndian);
  const YbvTiffHeaderRecord header{tiff, tiffLength, order, ifd0};
  if (!ybv::tiff::DirectoryFits(header, ifd0)) return false;
  s.directories.push_back(YbvTiffDirectoryRecord{header, tiff + ifd0});

  // Each pointer is followed once, so a directory pointing back at an
  // earlier one cannot make a loop.
  YbvTiffValue pointer;
  // Without a usable Exif pointer the parse still succeeds, since IFD0 alone can answer tags. Two
  // 4-byte elements make 8 bytes and are refused.
  if (!ybv::tiff::Lookup(s.directories[0], kTagExifDirectory, 0, kLargestValuePosition, &pointer) ||
      pointer.count < 1 || static_cast<std::uint64_t>(pointer.count) * pointer.elementSize > 4)
    return true;
  // The pointer is read at its own width: big-endian bytes 00 1A of a 2-byte element give 26,
  // where a 4-byte load would take in the padding too.
  const std::uint32_t exif = pointer.elementSize == 4   ? ybv::tiff::Load32(pointer.data, s.bigEndian)
                             : pointer.elementSize == 2 ? ybv::tiff::Load16(pointer.data, s.bigEndian)
                                                        : pointer.data[0];
  if (!ybv::tiff::DirectoryFits(header, exif)) return true;
  s.directories.push_back(YbvTiffDirectoryRecord{header, tiff + exif});
  // TIFF keeps values of up to 4 bytes inside the entry itself, too small for a directory, so only
  // a longer maker note is followed.
  if (!ybv::tiff::Lookup(s.directories[1], kTagMakerNote, 0, kLargestValuePosition, &pointer) ||
      static_cast<std::uint64_t>(pointer.count) * pointer.elementSize <= 4)
    return true;
  const auto makerNote = static_cast<std::uint64_t>(pointer.data - tiff);
  if (ybv::tiff::DirectoryFits(header, makerNote)) s.directories.push_back(YbvTiffDirectoryRecord{header, tiff + makerNote});
  return true;
}

bool TiffStreamTagQuery::Query(std::uint32_t tag, YbxVAR& out, const YbxVAR* index) {
  const State& s = *state_;
  // TIFF tags are 16-bit numbers, so a larger one cannot match.
  if (tag > 65535) return false;
  // The first directory holding the tag decides the answer, even if Answer then returns false;
  // later directories are not tried.
  for (const YbvTiffDirectoryRecord& directory : s.directories) {
    YbvTiffValue value;
    if (ybv::tiff::Lookup(directory, tag, 0, kLargestValuePosition, &value))
      return ybv::tiff::Answer(value, s.bigEndian, out, index);
  }
  return false;
}

std::optional<std::uint32_t> QueryElement(ExifTagQuery& tags, std::uint32_t tag, std::uint32_t index) {
  YbxVAR at;
  at.Variant().SetKind4(&index);
  YbxVAR out;
  // An element past the end answers true with nothing written.
  if (!tags.Query(tag, out, &at) || !YbxCellIsNumeric(out.Cell())) return std::nullopt;
  return YbxCellGetUInt32(out.Cell());
}

// Values are widened without sign, so a 16-bit 0xFFFF becomes 65535. Callers that want signed
// values cast them back to 16 bits.
std::optional<TagArray> QueryArray(ExifTagQuery& tags, std::uint32_t tag) {
  YbxVAR out;
  if (!tags.Query(tag, out, nullptr)) return std::nullopt;
  const YbxValueCell* cell = out.Cell();
  if (cell->kind != kYbxKindBytes || cell->bytes == nullptr) return std::nullopt;
  if (cell->elementSize != 1 && cell->elementSize != 2 && cell->elementSize != 4) return std::nullopt;
  TagArray array;
  array.elementSize = cell->elementSize;
  array.values.reserve(cell->count);
  for (std::uint32_t i = 0; i < cell->count; ++i) {
    const std::uint8_t* p = cell->bytes + static_cast<std::uint64_t>(i) * cell->elementSize;
    if (cell->elementSize == 1) {
      array.values.push_back(*p);
    } else if (cell->elementSize == 2) {
      std::uint16_t v;
      // memcpy avoids an unaligned load; the bytes are taken in the machine's own order.
      std::memcpy(&v, p, 2);
      array.values.push_back(v);
    } else {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      array.values.push_back(v);
    }
  }
  return array;
}

std::optional<std::string> QueryText(ExifTagQuery& tags, std::uint32_t tag) {
  YbxVAR out;
  if (!tags.Query(tag, out, nullptr)) return std::nullopt;
  const YbxValueCell* cell = out.Cell();
  if (cell->kind != kYbxKindBytes || cell->elementSize != 1 || (cell->count != 0 && cell->bytes == nullptr))
    return std::nullopt;
  const char* text = reinterpret_cast<const char*>(cell->bytes);
  // A count of 0 gives an empty text, not nullopt. strnlen stops at the count when no zero byte
  // ends the text.
  return std::string(text, cell->count == 0 ? 0 : strnlen(text, cell->count));
}

}  // namespace hlx::mediainfo
