// Arbitrary bytes through the H.264 header parser (as a run of NAL units
// that share the parser's state) and through the avc1 and HEVC sample entry
// readers and the dated label items (as the child boxes of an entry).
#include "libs/container/bitstream/VppAVC1Entry.h"
#include "libs/container/bitstream/VppDatedLabel.h"
#include "libs/container/bitstream/VppH264Parser.h"
#include "libs/container/bitstream/VppHEVCEntry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void ParseUnits(const uint8_t* data, std::size_t size) {
  VppParser::CH264 parser;
  std::size_t start = 0;
  for (std::size_t i = 0; i + 2 < size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      parser.ParseNal(data + start, i - start);
      start = i + 3;
      i += 2;
    }
  }
  parser.ParseNal(data + start, size - start);
}

// An 86-byte visual sample entry head of the given type with the bytes as
// its children.
std::vector<uint8_t> Entry(const char* type, const uint8_t* children, std::size_t size) {
  std::vector<uint8_t> entry(86, 0);
  const uint32_t total = static_cast<uint32_t>(86 + size);
  for (int i = 0; i < 4; ++i) {
    entry[i] = static_cast<uint8_t>(total >> (24 - 8 * i));
    entry[4 + i] = static_cast<uint8_t>(type[i]);
  }
  entry.insert(entry.end(), children, children + size);
  return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 0) {
    ParseUnits(data, size);
    return 0;
  }
  if (mode == 1) {
    const std::vector<uint8_t> entry = Entry("avc1", data, size);
    bool ok = false;
    VppAVC1Entry reader(entry.data(), static_cast<uint32_t>(entry.size()), &ok);
    for (uint32_t id : {0x8000002u, 0x8000006u, 0x8020001u, 0x8020004u, 0x80002u, 0x80006u, 0x80007u, 0x80009u}) {
      YbxVAR value;
      reader.GetProperty(id, value);
    }
    return 0;
  }
  const std::vector<uint8_t> entry = Entry("hvc1", data, size);
  VppHEVCEntryInfo info;
  VppParseHEVCEntry(&info, entry.data(), static_cast<uint32_t>(entry.size()));
  VppDatedLabelV1 v1{};
  VppParseDatedLabelV1(&v1, data, static_cast<uint32_t>(size));
  VppDatedLabelV2 v2{};
  VppParseDatedLabelV2(&v2, data, static_cast<uint32_t>(size));
  return 0;
}
