#pragma once
// The header pack of the SDK stand-in (KrxFormat.h): building it from the
// program's three header entries and reading it back with every length
// checked, and the clip geometry its sample entry gives.
#include <cstdint>
#include <vector>

#include "outside/krxsdk/KrxFormat.h"

namespace krx {

struct PackEntry {
  std::int32_t kind;
  const std::uint8_t* data;
  std::uint32_t length;
};

struct ClipGeometry {
  std::uint32_t width = 0, height = 0;
  std::uint32_t black = 0, white = 65535, bits = 16;
  std::uint32_t iso = kDefaultRecordedIso;  // the speed the clip was recorded at
};

// The pack's bytes for entries of kinds 1, 2 and 0x10001 in that order.
Error BuildPack(const PackEntry* entries, std::uint32_t count, std::vector<std::uint8_t>& pack);
// The three entries of a pack, pointing into it.
Error ReadPack(const void* pack, std::uint32_t length, PackEntry entries[3]);
// Width, height and levels from a pack's sample entry.
Error ReadGeometry(const void* pack, std::uint32_t length, ClipGeometry& geometry);
// The output size at a reduction of 1, 2 or 4 (0 counts as 1).
Error ReducedSize(const ClipGeometry& geometry, std::uint32_t reduction, std::uint32_t& width, std::uint32_t& height);

}  // namespace krx
