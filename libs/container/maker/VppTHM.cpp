#include "libs/container/maker/VppTHM.h"

#include "libs/container/YbxBytes.h"
#include "libs/container/YbxDataHandler.h"

namespace {

// An out-of-line value of a thumbnail's tag may start no later than this.
constexpr uint64_t kLargestThumbnailPosition = 2147483647;
// Where the TIFF stream begins: SOI, APP1 marker, length, "Exif", 0, pad.
constexpr uint32_t kTiffStart = 12;

}  // namespace

struct VppTHM::State {
  bool littleEndian = true;
  uint64_t baseOffset = 0;
  std::vector<uint8_t> buffer;
  YbvTiffHeaderRecord header;
  std::optional<YbvTiffDirectoryRecord> ifd0;
  std::optional<YbvTiffDirectoryRecord> exif;
  std::optional<YbvTiffDirectoryRecord> makerNote;
};

VppTHM::VppTHM() : state_(std::make_unique<State>()) {}
VppTHM::~VppTHM() = default;

bool VppTHM::HasExifDirectory() const { return state_->exif.has_value(); }
bool VppTHM::HasMakerNoteDirectory() const { return state_->makerNote.has_value(); }

namespace {

// The directory whose offset a pointer tag gives, when it fits the stream.
std::optional<YbvTiffDirectoryRecord> DirectoryAt(const YbvTiffHeaderRecord& header, uint64_t offset) {
  if (!ybv::tiff::DirectoryFits(header, offset)) return std::nullopt;
  return YbvTiffDirectoryRecord{header, header.stream + offset};
}

}  // namespace

bool VppTHM::Parse(const uint8_t* bytes, uint32_t length) {
  State& s = *state_;
  if (bytes != nullptr && length != 0) s.buffer.assign(bytes, bytes + length);
  s.ifd0.reset();
  s.exif.reset();
  s.makerNote.reset();
  s.header = YbvTiffHeaderRecord{};
  const std::vector<uint8_t>& b = s.buffer;
  if (b.size() < 6) return false;
  if (b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF || b[3] != 0xE1) return false;
  const uint32_t segment = ybx::LoadBE16(b.data() + 4);
  if (segment < 16 || segment >= b.size()) return false;
  // The TIFF stream ends with the segment; a segment running past the data
  // is refused rather than read beyond the buffer.
  const uint32_t tiffLength = segment - 8;
  if (static_cast<uint64_t>(kTiffStart) + tiffLength > b.size()) return false;
  if (b[6] != 'E' || b[7] != 'x' || b[8] != 'i' || b[9] != 'f' || b[10] != 0) return false;

  const uint8_t* tiff = b.data() + kTiffStart;
  uint16_t order = 0;
  if (!ybv::tiff::ReadByteOrder(tiff, tiffLength, &order)) return false;
  const bool big = order == kYbvTiffBigEndian;
  if (ybv::tiff::Load16(tiff + 2, big) != 42) return false;
  const uint32_t ifd0Offset = ybv::tiff::Load32(tiff + 4, big);
  if (ifd0Offset >= tiffLength) return false;
  s.header = YbvTiffHeaderRecord{tiff, tiffLength, order, ifd0Offset};
  s.littleEndian = !big;
  s.ifd0 = DirectoryAt(s.header, ifd0Offset);
  if (!s.ifd0) return false;

  // Each pointer is followed once: the reader never walks a chain of
  // directories, so a directory that points back at itself ends here.
  YbvTiffValue pointer;
  if (ybv::tiff::Lookup(*s.ifd0, kVppTagExifDirectory, s.baseOffset, kLargestThumbnailPosition, &pointer) &&
      static_cast<uint64_t>(pointer.count) * pointer.elementSize <= 4 && pointer.count >= 1) {
    const uint32_t offset =
        pointer.elementSize == 4 ? ybv::tiff::Load32(pointer.data, big)
                                 : pointer.elementSize == 2 ? ybv::tiff::Load16(pointer.data, big) : pointer.data[0];
    s.exif = DirectoryAt(s.header, offset);
  }
  if (s.exif && ybv::tiff::Lookup(*s.exif, kVppTagMakerNote, s.baseOffset, kLargestThumbnailPosition, &pointer) &&
      static_cast<uint64_t>(pointer.count) * pointer.elementSize > 4) {
    s.makerNote = DirectoryAt(s.header, static_cast<uint64_t>(pointer.data - tiff));
  }
  return true;
}

bool VppTHM::Open(std::u16string_view path) {
  if (path.empty()) return false;
  YbxDataHandler file;
  if (!file.Open(path)) return false;
  uint64_t size = 0;
  if (!file.GetFileSize(&size) || size == 0 || size > UINT32_MAX) return false;
  std::vector<uint8_t> bytes(size);
  uint32_t got = 0;
  if (!file.Read(bytes.data(), static_cast<uint32_t>(size), &got) || got != size) return false;
  file.Close();
  return Parse(bytes.data(), got);
}

bool VppTHM::GetProperty(uint32_t tag, YbxVAR& out, uint32_t, const YbxVAR* index) {
  const State& s = *state_;
  if (tag > 65535) return false;
  for (const auto* dir : {&s.ifd0, &s.exif, &s.makerNote}) {
    if (!dir->has_value()) continue;
    YbvTiffValue value;
    if (ybv::tiff::Lookup(**dir, tag, s.baseOffset, kLargestThumbnailPosition, &value)) {
      return ybv::tiff::Answer(value, !s.littleEndian, out, index);
    }
  }
  return false;
}
