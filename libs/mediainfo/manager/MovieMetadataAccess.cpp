#include "libs/mediainfo/manager/MovieMetadataAccess.h"

#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxDescriptor.h"
#include "libs/container/YbxBox.h"
#include "libs/container/YbxBytes.h"
#include "libs/container/YbxDescriptorFactory.h"
#include "libs/container/YbxMediaBox.h"
#include "libs/container/YbxMovieBox.h"
#include "libs/container/YbxMp4MediaStreamInfo.h"
#include "libs/container/YbxVariant.h"
#include "libs/container/maker/VppMetadata.h"
#include "libs/container/maker/YbvQRAWDescriptor.h"
#include "libs/container/maker/YbvTovinMetadataBox.h"

namespace hlx::mediainfo {

std::unique_ptr<VppStreamInfo> OpenMovieStreams(std::u16string_view path) {
  if (path.empty() || path.size() > UINT32_MAX) return nullptr;
  YbxLocation location;
  location.kind = 0;  // a local file
  YbxCellSetText16(path.data(), true, static_cast<std::uint32_t>(path.size()), location.value.Cell());
  YbxLocationList locations;
  locations.Append(location);
  auto streams = std::make_unique<VppStreamInfo>();
  if (locations.GetCount() < 1 || !streams->Open(locations)) return nullptr;
  return streams;
}

namespace {

constexpr std::uint32_t kRawMovieBrand = ybx::FourCC("qrx ");
constexpr std::uint32_t kUuidHeaderSize = 24;  // size, type, extended type

const YbxFileRecord* FirstFile(const VppStreamInfo& streams) {
  for (const YbxFileRecord& file : streams.State().files)
    if (file.fileIndex == 0) return &file;
  return nullptr;
}

}  // namespace

YbxMetadata* CreateFileMetadata(VppStreamInfo& streams) {
  if (YbxMetadata* metadata = streams.CreateMetadata(0)) return metadata;
  const YbxFileRecord* file = FirstFile(streams);
  if (file == nullptr || !file->movie) return nullptr;
  const bool raw = streams.GetMajorBrand() == kRawMovieBrand;
  if (const auto box = file->movie->FindUuidBox(kYbvTovinMetadataUuid);
      box && box->Data() != nullptr && box->Size() > kUuidHeaderSize) {
    if (YbxMetadata* metadata = YbvCreateMakerMetadata(box->Data() + kUuidHeaderSize, box->Size() - kUuidHeaderSize, raw))
      return metadata;
  }
  for (const auto& box : file->movie->otherBoxes) {
    if (!box || box->Type() != ybx::FourCC("udta") || box->Data() == nullptr) continue;
    if (box->Size() <= 8) return nullptr;
    return YbvCreateMakerMetadata(box->Data() + 8, box->Size() - 8, false);
  }
  return nullptr;
}

YbxDescriptor* CreateTrackDescriptor(VppStreamInfo& streams, std::uint32_t track) {
  if (YbxDescriptor* descriptor = streams.CreateDescriptor(track, 0)) return descriptor;
  const YbxFileRecord* file = FirstFile(streams);
  if (streams.GetMajorBrand() != kRawMovieBrand || file == nullptr || track >= file->entries.size() ||
      streams.GetStreamType(track) != ybx::FourCC("vide"))
    return nullptr;
  const std::shared_ptr<YbxMediaBox>& media = file->entries[track].mediaBox;
  auto descriptor = std::make_unique<YbvQRAWDescriptor>();
  if (!media || !descriptor->Init(media, 0)) return nullptr;
  return new YbxMp4DescriptorWithMedia(descriptor.release(), media);
}

bool BytesOf(const YbxVAR& value, std::vector<std::uint8_t>& bytes) {
  const YbxValueCell* cell = value.Cell();
  if (cell->kind != kYbxKindBytes) return false;
  const std::uint64_t size = static_cast<std::uint64_t>(cell->elementSize) * cell->count;
  if (size != 0 && cell->bytes == nullptr) return false;
  bytes.assign(cell->bytes, cell->bytes + size);
  return true;
}

bool ReadPropertyBytes(YbxMetadata& metadata, std::uint32_t id, std::vector<std::uint8_t>& bytes, bool zeroIndex) {
  YbxVAR out;
  YbxVAR index;
  if (zeroIndex) {
    const std::int32_t zero = 0;
    index.Variant().SetScalar(kYbxKindS32, 4, &zero);
  }
  return metadata.GetProperty(id, out, 0, &index) && BytesOf(out, bytes);
}

std::optional<std::uint32_t> ReadPropertyNumber(YbxMetadata& metadata, std::uint32_t id, std::uint32_t boxCode) {
  YbxVAR out;
  YbxVAR index;
  if (!metadata.GetProperty(id, out, boxCode, &index) || !YbxCellIsNumeric(out.Cell())) return std::nullopt;
  const YbxValueCell* cell = out.Cell();
  if (cell->kind == kYbxKindU8) return static_cast<std::uint32_t>(static_cast<std::uint8_t>(cell->value));
  if (cell->kind == kYbxKindS8)
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(cell->value)));
  return YbxCellGetUInt32(cell);
}

}  // namespace hlx::mediainfo
