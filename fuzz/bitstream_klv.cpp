// Arbitrary bytes through the acquisition metadata parser: the first byte
// picks the container (or the single record), the rest is the block.
#include "libs/dlupscale/klv/TovinAcquisitionMetadataParser.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t mode = data[0] % 5;
  QAM::TovinAcquisitionMetadataParserImpl parser;
  if (mode == 4)
    parser.ParseRecord(data + 1, size - 1);
  else
    parser.Parse(mode, data + 1, size - 1);  // 0 is refused as an unknown container
  std::vector<QAM::QAMItem> items;
  parser.GetItems(items);
  for (const QAM::QAMItem& item : items) {
    QAM::QAMVAR copy;
    parser.GetValue(item.set, item.tag, copy);
    QAM::QAMVAR again(copy);
    try {
      again.GetArraySize();
    } catch (const std::runtime_error&) {
    }
  }
  // The extracted stream parsed on its own as well.
  std::vector<uint8_t> klv;
  if (parser.GetKLVData(klv)) parser.ParseKLV(klv.data(), klv.size());
  return 0;
}
