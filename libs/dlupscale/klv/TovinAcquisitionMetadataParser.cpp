/*
 * Pulls a KLV stream out of one of three container layouts and decodes its packets into a flat
 * list of items. Parse goes through ExtractKLV to ParseKLV, while ParseRecord strips a single
 * record header and joins there. ParseKLV picks the set by the packet key, and for user-defined
 * sets by a label inside the value; ParseLocalSet then looks up each tag in the set's table and
 * decodes it. Results and the per-set flags are kept in the object and cleared at the start of a
 * parse. Lengths are checked against the remaining bytes before the data is read.
 */
#include "libs/dlupscale/klv/TovinAcquisitionMetadataParser.h"

#include <cstring>

#include "platform/bytes/ByteReader.h"

namespace QAM {
namespace {

// Every set key starts with these eight bytes; bytes 8 to 15 name the set.
constexpr uint8_t kKeyPrefix[8] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01};
// The three keys differ in their fifth byte, 0x01, 0x02 or 0x7F, which is byte 12 of the whole
// key.
constexpr uint8_t kLensUnitKey[8] = {0x0C, 0x02, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00};
constexpr uint8_t kCameraUnitKey[8] = {0x0C, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x00};
constexpr uint8_t kUserSetKey[8] = {0x0C, 0x02, 0x01, 0x01, 0x7F, 0x01, 0x00, 0x00};
// The label of a user-defined set; byte 12 selects which one.
constexpr uint8_t kUserLabel[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D,
                                    0x0E, 0x15, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00};
constexpr uint64_t kPacketHeader = 20;  // key, 0x83, three length bytes
// BER long form: the high bit is set and the low bits say that three length bytes follow. Packets
// with another length form are refused, which keeps the header at a fixed 20 bytes.
constexpr uint8_t kBerLong3 = 0x83;
// A 16-bit tag and a 16-bit length, both big-endian.
constexpr uint64_t kItemHeader = 4;
constexpr uint16_t kUserLabelTag = 0xE000;
// The two camera-unit arrays that carry their own count and element size.
constexpr uint16_t kHalfFloatArrayTag = 0x8117;
constexpr uint16_t kPairArrayTag = 0x8118;

using hlx::bytes::LoadBE16;
using hlx::bytes::LoadBE24;
using hlx::bytes::LoadBE32;
using hlx::bytes::LoadLE32;

// Stores the value in host byte order, the way the getters copy it back. The offset is in bytes,
// and offset plus size must stay within the 16 scalar bytes.
template <typename T>
void PutScalar(QAMValueRecord& r, T v, std::size_t at = 0) {
  std::memcpy(r.scalar + at, &v, sizeof(T));
}

// Does no bounds check of its own; DecodeValue has already compared count times width with the
// item length.
template <typename T, typename Read>
std::vector<T> ReadArray(const uint8_t* p, uint32_t count, std::size_t width, Read read) {
  std::vector<T> out(count);
  for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<T>(read(p + i * width));
  return out;
}

// Bytes a value of this kind and count occupies at the start of the item.
uint64_t ValueSize(uint32_t kind, uint32_t count) {
  // Computed in 64 bits so that a large count cannot wrap around and pass the length check. Kind
  // 16 with 9 elements gives 72 bytes. An unknown kind gives 0 and is turned away later by the
  // default case of DecodeValue.
  switch (kind) {
    case 1: return 16;
    case 2: case 3: case 5: case 22: case 23: case 24: case 25: case 26: case 27: return 1;
    case 4: case 6: case 21: return count;
    case 7: case 9: case 17: case 19: case 28: return 2;
    case 8: case 10: case 18: case 20: return 2ull * count;
    case 11: case 13: case 29: return 4;
    case 12: case 14: case 30: return 4ull * count;
    case 15: return 8;
    case 16: return 8ull * count;
    default: return 0;
  }
}

// Decodes one value. An item shorter than its kind needs stays empty (kind 0).
void DecodeValue(uint32_t kind, uint32_t count, const uint8_t* v, uint64_t length, QAMVAR& out) {
  // Longer items are accepted and their tail is ignored: kind 13 needs 4 bytes, so 3 bytes leave
  // the value empty and 6 bytes use the first four.
  if (kind == 0 || ValueSize(kind, count) > length) return;
  QAMValueRecord& r = out.Record();
  r.kind = static_cast<int32_t>(kind);
  switch (kind) {
    case 1: std::memcpy(r.scalar, v, 16); break;
    // Any non-zero byte becomes 1.
    case 2: r.scalar[0] = v[0] != 0 ? 1 : 0; break;
    case 3: case 5: case 22: case 23: case 24: case 25: case 26: case 27: r.scalar[0] = v[0]; break;
    case 4: r.bytesA.assign(v, v + count); break;
    case 6: r.bytesB.assign(v, v + count); break;
    case 7: PutScalar(r, static_cast<int16_t>(LoadBE16(v))); break;
    case 9: case 17: case 19: PutScalar(r, LoadBE16(v)); break;
    // Kinds 8 and 10 decode alike but fill different vectors. QAMVAR copies and measures by kind,
    // so the member chosen here must match its switches.
    case 8: r.shortsA = ReadArray<uint16_t>(v, count, 2, LoadBE16); break;
    case 10: case 18: case 20: r.shortsB = ReadArray<uint16_t>(v, count, 2, LoadBE16); break;
    case 11: PutScalar(r, static_cast<int32_t>(LoadBE32(v))); break;
    case 13: PutScalar(r, LoadBE32(v)); break;
    case 29: PutScalar(r, LoadBE32(v)); break;  // IEEE single, bits as stored
    case 12: r.longsA = ReadArray<uint32_t>(v, count, 4, LoadBE32); break;
    case 14: r.longsB = ReadArray<uint32_t>(v, count, 4, LoadBE32); break;
    case 30: r.longsC = ReadArray<uint32_t>(v, count, 4, LoadBE32); break;
    // Two separate 32-bit halves, each in host order, with the first in the file at offset 0.
    case 15:
      PutScalar(r, LoadBE32(v));
      PutScalar(r, LoadBE32(v + 4), 4);
      break;
    case 16:
      r.pairs.resize(count);
      for (uint32_t i = 0; i < count; ++i) r.pairs[i] = {LoadBE32(v + 8 * i), LoadBE32(v + 8 * i + 4)};
      break;
    // The text ends at the first zero byte or after count bytes, so a field without a terminator
    // is not read past its end.
    case 21: r.text.assign(reinterpret_cast<const char*>(v), strnlen(reinterpret_cast<const char*>(v), count)); break;
    case 28:
      r.scalar[0] = v[0];
      r.scalar[1] = v[1];
      break;
    default: r.kind = 0; break;
  }
}

// An array preceded by its element count and element size (32-bit each);
// decoded only when both are what the table says.
void DecodeHeaderedArray(const QAMTagEntry& row, uint32_t elementSize, const uint8_t* v, uint64_t length,
                         QAMVAR& out) {
  // The length test comes first because the two loads need eight bytes. For tag 0x8117 the table
  // says 10 elements of size 2, so the item must hold 8 + 20 = 28 bytes to be decoded.
  if (length < 8 || LoadBE32(v) != row.count || LoadBE32(v + 4) != elementSize) return;
  DecodeValue(row.kind, row.count, v + 8, length - 8, out);
}

}  // namespace

TovinAcquisitionMetadataParserImpl::TovinAcquisitionMetadataParserImpl() = default;
TovinAcquisitionMetadataParserImpl::~TovinAcquisitionMetadataParserImpl() = default;

int32_t TovinAcquisitionMetadataParserImpl::Parse(int32_t containerType, const uint8_t* data, uint64_t size) {
  // Cleared before the extraction, so that a container error does not leave the previous call's
  // items visible.
  Clear();
  std::vector<uint8_t> stream;
  const int32_t result = ExtractKLV(containerType, data, size, stream);
  if (result != kQAMParsed) return result;
  return ParseKLV(stream.data(), stream.size());
}

// Takes one record with the 12-byte header of container type 2, and its size field must equal the
// whole buffer: a 100-byte record says 100 and carries 88 bytes of stream.
int32_t TovinAcquisitionMetadataParserImpl::ParseRecord(const uint8_t* data, uint64_t size) {
  Clear();
  if (data == nullptr || size <= 12 || LoadLE32(data) != size) return kQAMRecordSizeWrong;
  if (LoadLE32(data + 4) != 13) return kQAMRecordTypeWrong;
  return ParseKLV(data + 12, size - 12);
}

// Returns the first item that matches and leaves out untouched when there is none. True means the
// item was present; its value may still be empty (kind 0) if the item was too short.
bool TovinAcquisitionMetadataParserImpl::GetValue(uint32_t set, uint16_t tag, QAMVAR& out) {
  for (const QAMItem& item : items) {
    if (item.set == set && item.tag == tag) {
      out = item.value;
      return true;
    }
  }
  return false;
}

bool TovinAcquisitionMetadataParserImpl::GetItems(std::vector<QAMItem>& out) {
  out = items;
  return true;
}

// The stream is stored before its packets are checked, so it is available after a failed ParseKLV
// too.
bool TovinAcquisitionMetadataParserImpl::GetKLVData(std::vector<uint8_t>& out) {
  out = klvData;
  return !klvData.empty();
}

void TovinAcquisitionMetadataParserImpl::Clear() {
  klvData.clear();
  items.clear();
  set1Parsed = set2Parsed = set3Parsed = set4Parsed = set101Parsed = set102Parsed = false;
}

bool* TovinAcquisitionMetadataParserImpl::FlagOf(uint32_t set) {
  switch (set) {
    case 1: return &set1Parsed;
    case 2: return &set2Parsed;
    case 3: return &set3Parsed;
    case 4: return &set4Parsed;
    case 101: return &set101Parsed;
    case 102: return &set102Parsed;
    default: return nullptr;
  }
}

int32_t TovinAcquisitionMetadataParserImpl::ExtractKLV(int32_t containerType, const uint8_t* data, uint64_t size,
                                                       std::vector<uint8_t>& out) {
  // A null pointer then behaves like an empty block: types 1 and 2 report that no record was
  // found, type 3 that the container is malformed.
  if (data == nullptr) size = 0;
  switch (containerType) {
    case 1: return ExtractFromType1(data, size, out);
    case 2: return ExtractFromType2(data, size, out);
    case 3: return ExtractFromType3(data, size, out);
    default: return kQAMUnknownContainer;
  }
}

int32_t TovinAcquisitionMetadataParserImpl::ExtractFromType1(const uint8_t* data, uint64_t size,
                                                             std::vector<uint8_t>& out) {
  // Records: type and length (32-bit little-endian), then the data.
  uint64_t at = 0;
  while (size - at > 8) {
    const uint32_t type = LoadLE32(data + at);
    const uint64_t length = LoadLE32(data + at + 4);
    // Compared by subtraction so that the sum cannot overflow. The check also keeps at from
    // passing size, on which the unsigned size - at in the loop condition depends.
    if (length > size - at - 8) return kQAMContainerMalformed;
    if (type == 2) {
      out.assign(data + at + 8, data + at + 8 + length);
      return kQAMParsed;
    }
    at += 8 + length;
  }
  // Ending exactly on the last byte means the records were well formed but none had the wanted
  // type; leftover bytes mean a damaged container.
  return at == size ? kQAMRecordNotFound : kQAMContainerMalformed;
}

int32_t TovinAcquisitionMetadataParserImpl::ExtractFromType2(const uint8_t* data, uint64_t size,
                                                             std::vector<uint8_t>& out) {
  // Records: size (with the 12-byte header) and type, 32-bit little-endian,
  // four further bytes, then the data.
  uint64_t at = 0;
  while (size - at > 12) {
    const uint64_t recordSize = LoadLE32(data + at);
    const uint32_t type = LoadLE32(data + at + 4);
    // A record must carry at least one byte beyond its header. The lower limit also guarantees
    // progress, as a size of 0 would keep the loop in place.
    if (recordSize < 13 || recordSize > size - at) return kQAMContainerMalformed;
    if (type == 13) {
      out.assign(data + at + 12, data + at + recordSize);
      return kQAMParsed;
    }
    at += recordSize;
  }
  return at == size ? kQAMRecordNotFound : kQAMContainerMalformed;
}

int32_t TovinAcquisitionMetadataParserImpl::ExtractFromType3(const uint8_t* data, uint64_t size,
                                                             std::vector<uint8_t>& out) {
  // A fragment count, then fragments of a 14-byte header and a body; each
  // fragment's chunk starts 18 bytes in. Headers and chunks must lie inside
  // the block and their fragment.
  constexpr uint64_t kFragmentHeader = 14;
  // The 14-byte header plus four bytes that the chunk length field counts as well, hence the
  // subtraction of 4 below.
  constexpr uint64_t kChunkStart = 18;
  if (size < 2) return kQAMContainerMalformed;
  const uint32_t count = LoadBE16(data);
  // Collected separately so that out changes only when every fragment was good. A count of zero
  // gives an empty stream, which ParseKLV then reports as too short.
  std::vector<uint8_t> joined;
  uint64_t at = 2;
  for (uint32_t i = 0; i < count; ++i) {
    if (size - at < kFragmentHeader) return kQAMContainerMalformed;
    const uint8_t* fragment = data + at;
    const uint32_t chunkField = LoadBE16(fragment + 4);
    const uint64_t body = LoadBE32(fragment + 6);
    if (chunkField < 4 || body > size - at - kFragmentHeader) return kQAMContainerMalformed;
    const uint64_t chunk = chunkField - 4;
    // With a chunk field of 10 and a body of 10, the chunk is 6 bytes and 18 + 6 equals 14 + 10,
    // so it just fits; a body of 9 would be refused.
    if (kChunkStart + chunk > kFragmentHeader + body) return kQAMContainerMalformed;
    joined.insert(joined.end(), fragment + kChunkStart, fragment + kChunkStart + chunk);
    at += kFragmentHeader + body;
  }
  out = std::move(joined);
  return kQAMParsed;
}

int32_t TovinAcquisitionMetadataParserImpl::ParseKLV(const uint8_t* data, uint64_t size) {
  // Repeated here because this method can be entered without Parse. The data must not point into
  // klvData, which is emptied before the copy is made.
  Clear();
  if (data == nullptr) size = 0;
  klvData.assign(data, data + size);
  if (size <= kPacketHeader) return kQAMStreamTooShort;
  int32_t result = kQAMParsed;
  uint64_t at = 0;
  // A packet needs its header and at least one more byte, so up to 20 bytes left after a packet
  // end the loop without an error.
  while (size - at > kPacketHeader) {
    const uint8_t* packet = data + at;
    const uint64_t length = LoadBE24(packet + 17);
    // The length is checked before the key, so a packet wrong in both reports the length error.
    if (packet[16] != kBerLong3 || length > size - at - kPacketHeader) return kQAMPacketLengthWrong;
    if (std::memcmp(packet, kKeyPrefix, 8) != 0) return kQAMUnknownKey;
    const uint8_t* value = packet + kPacketHeader;
    if (std::memcmp(packet + 8, kLensUnitKey, 8) == 0) {
      if (set1Parsed) return kQAMSetRepeated;
      // Marked before decoding, so the set counts as seen even if its items turn out to be
      // malformed.
      set1Parsed = true;
      result = ParseSet1(value, length);
    } else if (std::memcmp(packet + 8, kCameraUnitKey, 8) == 0) {
      if (set2Parsed) return kQAMSetRepeated;
      set2Parsed = true;
      result = ParseSet2(value, length);
    } else if (std::memcmp(packet + 8, kUserSetKey, 8) == 0) {
      // The user-defined sets share this key, so their repeat check has to wait until the label
      // has named the set.
      result = ParseUserSet(packet, value, length);
    } else {
      return kQAMUnknownKey;
    }
    // Stops at the first error; items decoded up to then stay in the list.
    if (result != kQAMParsed) return result;
    at += kPacketHeader + length;
  }
  return result;
}

int32_t TovinAcquisitionMetadataParserImpl::ParseSet1(const uint8_t* value, uint64_t length) {
  uint64_t rows = 0;
  const QAMTagEntry* table = QAMTableOfSet(1, &rows);
  return ParseLocalSet(value, length, 1, table, rows, items);
}

int32_t TovinAcquisitionMetadataParserImpl::ParseSet2(const uint8_t* value, uint64_t length) {
  uint64_t rows = 0;
  const QAMTagEntry* table = QAMTableOfSet(2, &rows);
  return ParseLocalSet(value, length, 2, table, rows, items);
}

int32_t TovinAcquisitionMetadataParserImpl::ParseUserSet(const uint8_t* packet, const uint8_t* value,
                                                         uint64_t length) {
  // The label item takes 4 + 16 = 20 bytes, and this check must precede the loads and comparisons
  // below.
  if (length < kItemHeader + 16) return kQAMUserSetTooShort;
  if (LoadBE16(value) != kUserLabelTag || LoadBE16(value + 2) != 16) return kQAMUserSetWithoutLabel;
  const uint8_t* label = value + kItemHeader;
  // Byte 12 is left out of the comparison because it selects the set in the switch.
  if (std::memcmp(label, kUserLabel, 12) != 0 || std::memcmp(label + 13, kUserLabel + 13, 3) != 0)
    return kQAMUnknownUserSet;
  switch (label[12]) {
    case 1: return ParseSet3(packet, value, length);
    case 2: return ParseSet4(packet, value, length);
    case 3: return ParseSet101(packet, value, length);
    case 4: return ParseSet102(packet, value, length);
    default: return kQAMUnknownUserSet;
  }
}

namespace {
// Common path of the four user-defined sets. The value is passed on from its start, so the label
// is decoded again and stored as an ordinary item with tag 0xE000.
int32_t ParseUserSetAs(TovinAcquisitionMetadataParserImpl& parser, bool& flag, uint32_t set, const uint8_t* value,
                       uint64_t length, std::vector<QAMItem>& items) {
  if (flag) return kQAMSetRepeated;
  flag = true;
  uint64_t rows = 0;
  const QAMTagEntry* table = QAMTableOfSet(set, &rows);
  return parser.ParseLocalSet(value, length, set, table, rows, items);
}
}  // namespace

int32_t TovinAcquisitionMetadataParserImpl::ParseSet3(const uint8_t*, const uint8_t* value, uint64_t length) {
  return ParseUserSetAs(*this, set3Parsed, 3, value, length, items);
}

int32_t TovinAcquisitionMetadataParserImpl::ParseSet4(const uint8_t*, const uint8_t* value, uint64_t length) {
  return ParseUserSetAs(*this, set4Parsed, 4, value, length, items);
}

int32_t TovinAcquisitionMetadataParserImpl::ParseSet101(const uint8_t*, const uint8_t* value, uint64_t length) {
  return ParseUserSetAs(*this, set101Parsed, 101, value, length, items);
}

int32_t TovinAcquisitionMetadataParserImpl::ParseSet102(const uint8_t*, const uint8_t* value, uint64_t length) {
  return ParseUserSetAs(*this, set102Parsed, 102, value, length, items);
}

int32_t TovinAcquisitionMetadataParserImpl::ParseLocalSet(const uint8_t* value, uint64_t length, uint32_t set,
                                                          const QAMTagEntry* table, uint64_t rows,
                                                          std::vector<QAMItem>& out) {
  uint64_t at = 0;
  // Four or fewer bytes at the end cannot hold a header with data and are passed over silently.
  while (length - at > kItemHeader) {
    const uint8_t* item = value + at;
    const uint16_t tag = LoadBE16(item);
    const uint64_t itemLength = LoadBE16(item + 2);
    // Keeps at within length, so the unsigned subtraction in the loop condition cannot wrap. Items
    // already added to out remain there.
    if (itemLength > length - at - kItemHeader) return kQAMItemTooLong;
    const QAMTagEntry* row = nullptr;
    // Stops at the first matching row. A tag the table lacks leaves row null, and the item is
    // skipped without an error.
    for (uint64_t i = 0; i < rows && row == nullptr; ++i)
      if (table[i].tag == tag) row = &table[i];
    if (row != nullptr) {
      QAMItem decoded;
      decoded.set = set;
      decoded.tag = tag;
      const uint8_t* v = item + kItemHeader;
      // The set number is part of the test because the count-and-size prefix applies to these tags
      // in set 2 alone; arrays elsewhere begin directly with their elements.
      if (set == 2 && tag == kHalfFloatArrayTag)
        DecodeHeaderedArray(*row, 2, v, itemLength, decoded.value);
      else if (set == 2 && tag == kPairArrayTag)
        DecodeHeaderedArray(*row, 8, v, itemLength, decoded.value);
      else
        DecodeValue(row->kind, row->count, v, itemLength, decoded.value);
      // The raw copy includes the 4-byte header and is kept even when the value could not be
      // decoded, so a caller can still inspect the item.
      decoded.raw.assign(item, item + kItemHeader + itemLength);
      out.push_back(std::move(decoded));
    }
    at += kItemHeader + itemLength;
  }
  return kQAMParsed;
}

}  // namespace QAM
