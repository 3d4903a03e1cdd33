/*
 * Opens a movie through the container parser and turns its file-level properties into plain bytes
 * or numbers. A value passes through a parser cell whose kind is checked before it is read, so a
 * missing property or one of an unexpected kind comes back as false or an empty optional.
 */
#include "libs/mediainfo/manager/MovieMetadataAccess.h"

#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxDescriptor.h"
#include "libs/container/YbxVariant.h"

namespace hlx::mediainfo {

std::unique_ptr<VppStreamInfo> OpenMovieStreams(std::u16string_view path) {
  // The cell setter takes a 32-bit length, so a longer path is refused rather than cut short by
  // the cast below.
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

bool BytesOf(const YbxVAR& value, std::vector<std::uint8_t>& bytes) {
  const YbxValueCell* cell = value.Cell();
  if (cell->kind != kYbxKindBytes) return false;
  // Widened before multiplying, since a 32-bit product could wrap and pass a size that is too
  // small.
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
  // Signedness decides the widening: a stored 0xFF yields 255 here but 0xFFFFFFFF through the
  // signed branch below.
  if (cell->kind == kYbxKindU8) return static_cast<std::uint32_t>(static_cast<std::uint8_t>(cell->value));
  if (cell->kind == kYbxKindS8)
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(cell->value)));
  return YbxCellGetUInt32(cell);
}

}  // namespace hlx::mediainfo
