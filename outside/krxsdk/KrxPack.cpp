/*
 * Writes and reads the header pack, and derives a clip's geometry and output size from it.
 * BuildPack and ReadPack share the kind order in kKinds and the entry checks in EntryHolds, so
 * both accept the same entries. ReadGeometry runs ReadPack first and relies on those checks when
 * it reads the sample entry at fixed offsets. Reading copies no entry bytes: the entries point
 * into the caller's pack, which must outlive them.
 */
#include "outside/krxsdk/KrxPack.h"

#include <cstring>

#include "platform/bytes/ByteReader.h"

namespace krx {
namespace {

constexpr std::uint32_t kPackHeaderBytes = 16;
constexpr std::uint32_t kQrawHeadBytes = 90;
constexpr std::uint32_t kMaxEntryBytes = 64u << 20;
constexpr std::uint32_t kMaxSide = 16384;
constexpr std::uint32_t kMaxIso = 409600;
constexpr std::int32_t kKinds[3] = {kEntryMetadataBox, kEntrySampleEntry, kEntryTimedMetadata};

using hlx::bytes::LoadBE16;
using hlx::bytes::LoadBE32;
using hlx::bytes::LoadLE32;

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8. The top three 32-bit values wrap to 0, which
// ReadPack tests for.
std::uint32_t Padded(std::uint32_t n) { return (n + 3) & ~3u; }

// The checks an entry's bytes must pass.
bool EntryHolds(std::int32_t kind, const std::uint8_t* data, std::uint32_t length) {
  if (length > kMaxEntryBytes || (length > 0 && data == nullptr)) return false;
  // The length test comes first, so the box's size field is not read from an entry too short to
  // hold it.
  if (kind == kEntryMetadataBox) return length >= 8 && LoadBE32(data) >= 8 && LoadBE32(data) <= length;
  if (kind == kEntrySampleEntry)
    return length >= kQrawHeadBytes && LoadBE32(data) >= kQrawHeadBytes && LoadBE32(data) <= length &&
           std::memcmp(data + 4, "QRAW", 4) == 0;
  return true;
}

}  // namespace

Error BuildPack(const PackEntry* entries, std::uint32_t count, std::vector<std::uint8_t>& pack) {
  if (entries == nullptr || count != 3) return kBadArgument;
  std::uint64_t total = kPackHeaderBytes;
  for (std::uint32_t i = 0; i < 3; ++i) {
    if (entries[i].kind != kKinds[i] || !EntryHolds(entries[i].kind, entries[i].data, entries[i].length))
      return kBadPack;
    // Lengths 10, 92 and 5 give 16 + 20 + 100 + 16 = 152. The limit on an entry's length keeps the
    // total within 32 bits.
    total += 8 + Padded(entries[i].length);
  }
  try {
    pack.clear();
    pack.reserve(std::size_t(total));
    PutLe32(pack, kPackMagic);
    PutLe32(pack, 1);
    PutLe32(pack, 3);
    PutLe32(pack, std::uint32_t(total));
    for (std::uint32_t i = 0; i < 3; ++i) {
      PutLe32(pack, std::uint32_t(entries[i].kind));
      PutLe32(pack, entries[i].length);
      if (entries[i].length > 0) pack.insert(pack.end(), entries[i].data, entries[i].data + entries[i].length);
      pack.resize(pack.size() + (Padded(entries[i].length) - entries[i].length), 0);
    }
  } catch (...) {
    return kNoMemory;
  }
  return kOk;
}

Error ReadPack(const void* packBytes, std::uint32_t length, PackEntry entries[3]) {
  const auto* p = static_cast<const std::uint8_t*>(packBytes);
  if (p == nullptr || length < kPackHeaderBytes) return kBadPack;
  if (LoadLE32(p) != kPackMagic || LoadLE32(p + 4) != 1 || LoadLE32(p + 8) != 3 || LoadLE32(p + 12) != length) return kBadPack;
  std::uint64_t at = kPackHeaderBytes;
  for (int i = 0; i < 3; ++i) {
    // at does not pass length, so this unsigned difference cannot wrap.
    if (length - at < 8) return kBadPack;
    const auto kind = std::int32_t(LoadLE32(p + at));
    const std::uint32_t size = LoadLE32(p + at + 4);
    at += 8;
    if (kind != kKinds[i] || Padded(size) < size || Padded(size) > length - at) return kBadPack;
    if (!EntryHolds(kind, p + at, size)) return kBadPack;
    entries[i] = PackEntry{kind, p + at, size};
    at += Padded(size);
  }
  // Bytes left over after the third entry make the pack invalid.
  return at == length ? kOk : kBadPack;
}

Error ReadGeometry(const void* pack, std::uint32_t length, ClipGeometry& geometry) {
  PackEntry entries[3];
  if (Error e = ReadPack(pack, length, entries); e != kOk) return e;
  const PackEntry& entry = entries[1];
  ClipGeometry found;
  found.width = LoadBE16(entry.data + 32);
  found.height = LoadBE16(entry.data + 34);
  if (found.width < 2 || found.height < 2 || found.width % 2 != 0 || found.height % 2 != 0) return kBadPack;
  if (found.width > kMaxSide || found.height > kMaxSide) return kBadPack;
  // The children after the head, within the entry's own size.
  const std::uint32_t end = LoadBE32(entry.data);
  // end is at least 90 by EntryHolds, and each size is checked against what remains, so end - at
  // cannot wrap. A tail under 8 bytes is ignored.
  for (std::uint32_t at = kQrawHeadBytes; end - at >= 8;) {
    const std::uint32_t size = LoadBE32(entry.data + at);
    // A size below 8 would not step past the box's own head, and 0 would loop forever.
    if (size < 8 || size > end - at) return kBadPack;
    if (LoadBE32(entry.data + at + 4) == kLevelsBox) {
      if (size != 14) return kBadPack;
      found.black = LoadBE16(entry.data + at + 8);
      found.white = LoadBE16(entry.data + at + 10);
      found.bits = LoadBE16(entry.data + at + 12);
      // At 10 bits a white level of 1023 passes and 1024 is refused.
      if (found.white <= found.black || found.bits < 8 || found.bits > 16 || found.white >= (1u << found.bits))
        return kBadPack;
    }
    if (LoadBE32(entry.data + at + 4) == kIsoBox) {
      if (size != 12) return kBadPack;
      found.iso = LoadBE32(entry.data + at + 8);
      if (found.iso == 0 || found.iso > kMaxIso) return kBadPack;
    }
    at += size;
  }
  // The caller's geometry changes only once the whole entry has passed.
  geometry = found;
  return kOk;
}

Error ReducedSize(const ClipGeometry& geometry, std::uint32_t reduction, std::uint32_t& width, std::uint32_t& height) {
  if (reduction == 0) reduction = 1;
  if (reduction != 1 && reduction != 2 && reduction != 4) return kBadArgument;
  // The division binds before the mask: 1918 / 4 = 479, then 478. A side of 6 at reduction 4 ends
  // as 0 and is refused below.
  width = geometry.width / reduction & ~1u;
  height = geometry.height / reduction & ~1u;
  return width >= 2 && height >= 2 ? kOk : kBadArgument;
}

}  // namespace krx
