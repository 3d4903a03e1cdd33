/*
 * Walks the child boxes of a metadata payload, keeps copies of the known ones with their integer
 * fields converted to host order, and answers property ids from them. Each parse step fixes which
 * fields are converted, and AnswerTable reads the same offsets later, so the two must be changed
 * together. The QMT boxes go another way: each is kept raw and, if it parses, also as a TIFF
 * reader. GetProperty asks those readers before it turns to the table.
 */
#include "libs/container/maker/YbvTovinMetadataBox.h"

#include "libs/container/YbxDescriptor.h"

#include <cstring>

using ybx::FourCC;
using ybv::AnswerBytes;
using ybv::AnswerField;
using ybv::BoxCopy;
using ybv::CopyConverted;
using ybv::FieldToHost;

const uint8_t kYbvTovinMetadataUuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                           0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};

// isUuid tells a uuid box with some other identifier from bytes that are no uuid box at all, which
// Parse treats differently. The type needs 8 bytes and the identifier behind it 16 more, so 24 in
// all. isUuid must not be null.
bool YbvIsTovinMetadataUuidBox(const uint8_t* bytes, uint32_t length, bool* isUuid) {
  *isUuid = bytes != nullptr && length >= 8 && ybx::LoadBE32(bytes + 4) == FourCC("uuid");
  if (!*isUuid || length < 24) return false;
  return std::memcmp(bytes + 8, kYbvTovinMetadataUuid, 16) == 0;
}

namespace {

constexpr uint32_t kQxtpHeader = 20;
constexpr uint32_t kQxdtSize = 24;
constexpr uint32_t kQtboHeader = 12;
constexpr uint32_t kQtboEntry = 20;
constexpr uint32_t kThmbJpeg = 24;

// The range holds four codes, QMT1 to QMT4, as only the last character varies within it.
bool IsQmtCode(uint32_t code) { return code >= FourCC("QMT1") && code < FourCC("QMT5"); }

}  // namespace

YbvTovinMetadataBox::YbvTovinMetadataBox(const uint8_t* payload, uint32_t length, bool* ok) {
  // A constructor has no return value, so the result goes out through ok, which may be null; the
  // object exists either way.
  const bool parsed = Parse(payload, length);
  if (ok != nullptr) *ok = parsed;
}

YbvTovinMetadataBox::~YbvTovinMetadataBox() = default;

bool YbvTovinMetadataBox::Parse(const uint8_t* bytes, uint32_t length) {
  if (bytes == nullptr || length == 0) return false;
  bool isUuid = false;
  const bool ours = YbvIsTovinMetadataUuidBox(bytes, length, &isUuid);
  // Foreign uuid boxes are refused. With our identifier the children start at 24, behind size,
  // type and identifier; without a uuid header the bytes are taken as the bare payload and read
  // from 0.
  if (isUuid && !ours) return false;
  const uint64_t begin = isUuid ? 24 : 0;
  return ybv::WalkBoxes(bytes, begin, length, [this](uint32_t type, const uint8_t* box, uint32_t size) {
    if (type == FourCC("QXTP")) return ParseQXTP(box, size);
    if (type == FourCC("QZOP")) return ParseQZOP(box, size);
    if (IsQmtCode(type)) return ParseQMT(type, box, size);
    if (type == FourCC("QZCV")) {
      QZCV_ = CopyConverted(box, size);
    } else if (type == FourCC("THMB")) {
      THMB_T_ = CopyConverted(box, size, {{12, 2}, {14, 2}, {16, 4}, {20, 2}});
    } else if (type == FourCC("QTBO")) {
      return CopyQTBO(box, size);
    }
    return true;
  });
}

bool YbvTovinMetadataBox::CopyQTBO(const uint8_t* box, uint32_t length) {
  if (length < kQtboHeader) return false;
  // The count must be covered by the box: a larger one is refused rather
  // than read past the copy.
  const uint64_t count = ybx::LoadBE32(box + 8);
  // Dividing the room by the entry size avoids a product that could overflow. A box of 52 bytes
  // has room for (52 - 12) / 20 = 2 entries, so a count of 3 is refused.
  if (count > (length - kQtboHeader) / kQtboEntry) return false;
  // The pair names a field's offset and width: the count at 8 is converted here, the entries in
  // the loop below.
  BoxCopy copy = CopyConverted(box, length, {{8, 4}});
  for (uint64_t i = 0; i < count; ++i) {
    // Entries start at 12, 32, 52 and so on. Each is a u32 followed by two u64 values, which fill
    // its 20 bytes.
    const std::size_t at = kQtboHeader + kQtboEntry * i;
    FieldToHost(*copy, at, 4);
    FieldToHost(*copy, at + 4, 8);
    FieldToHost(*copy, at + 12, 8);
  }
  QTBO_T_ = std::move(copy);
  return true;
}

bool YbvTovinMetadataBox::ParseQXTP(const uint8_t* box, uint32_t length) {
  // The header's two counts and the table behind it: a box shorter than its
  // 20-byte header has neither.
  if (box == nullptr || length < kQxtpHeader) return false;
  QXTP_T_ = CopyConverted(box, kQxtpHeader, {{12, 4}, {16, 4}});
  // The table is copied without the 20-byte header, so offsets into QXDT_T_ count from the first
  // child.
  QXDT_T_ = ybv::CopyBox(box + kQxtpHeader, length - kQxtpHeader);
  uint32_t count = 0;
  // The count is read from the copy, where it is already in host order.
  ybv::HostField(QXTP_T_, 16, &count);
  uint64_t at = kQxtpHeader;
  for (uint64_t i = 0; i < count; ++i) {
    // at is compared with length before the subtraction, which would wrap otherwise. A count
    // larger than the number of children present ends here with false.
    if (at >= length || length - at < 8) return false;
    const uint32_t size = ybx::LoadBE32(box + at);
    if (ybx::LoadBE32(box + at + 4) == FourCC("QXDT") && size == kQxdtSize) {
      // In a table of 24-byte children, child 2 starts at 48 in the copy. The four bytes at +8 of
      // each child are not converted.
      const std::size_t entry = kQxdtSize * i;
      for (uint32_t field : {0u, 4u, 12u, 16u, 20u}) FieldToHost(*QXDT_T_, entry + field, 4);
    }
    // A child that does not advance would hold the walk in place.
    if (size < 8) return false;
    at += size;
  }
  return true;
}

bool YbvTovinMetadataBox::ParseQZOP(const uint8_t* box, uint32_t length) {
  // A box too short for children counts as empty, not as an error.
  if (box == nullptr || length < 8) return true;
  // The walk starts at 8, behind the box's own size and type.
  return ybv::WalkBoxes(box, 8, length, [this](uint32_t type, const uint8_t* child, uint32_t size) {
    if (type == FourCC("QZFB")) QZFB_T_ = CopyConverted(child, size);
    else if (type == FourCC("QZMI")) QZMI_T_ = CopyConverted(child, size, {{8, 4}});
    else if (type == FourCC("QZOK")) QZOK_T_ = CopyConverted(child, size, {{8, 4}});
    else if (type == FourCC("QZCM")) QZCM_T_ = CopyConverted(child, size, {{48, 2}});
    else if (type == FourCC("QZID")) QZID_T_ = CopyConverted(child, size);
    // Children of other types are passed over without failing the box.
    return true;
  });
}

bool YbvTovinMetadataBox::ParseQMT(uint32_t code, const uint8_t* box, uint32_t length) {
  if (box == nullptr || length == 0) return false;
  auto qmt = std::make_shared<YbvQMTBox>();
  // A QMT box whose TIFF stream cannot be read does not fail the whole parse: it only gets no
  // reader, while its raw bytes are stored below. If a code occurs twice, the later raw bytes
  // replace the earlier.
  if (IsQmtCode(code) && length >= 9 && ybx::LoadBE32(box) <= length && qmt->Parse(box, length)) {
    qmt_[code] = std::move(qmt);
  }
  rawQMT_[code].assign(box, box + length);
  return true;
}

bool YbvTovinMetadataBox::GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) {
  // Id 0 asks for a raw QMT box, so boxCode must name the one wanted.
  if (id == 0) {
    auto raw = rawQMT_.find(boxCode);
    if (raw == rawQMT_.end()) return false;
    YbxCellSetBytes(raw->second.data(), 1, static_cast<uint32_t>(raw->second.size()), 0, out.Cell());
    return true;
  }
  if (boxCode == 0) {
    // With no box named, each reader is asked until one has the tag. The table's ids start at
    // 0x20001, above the largest 16-bit tag, so the readers refuse them and the query goes on to
    // the table.
    for (auto& [code, box] : qmt_) {
      if (box->GetProperty(id, out, 0, index)) return true;
    }
  } else if (auto qmt = qmt_.find(boxCode); qmt != qmt_.end()) {
    // A named QMT box with a reader gives the final answer; the table is not tried after it.
    return qmt->second->GetProperty(id, out, boxCode, index);
  }
  return AnswerTable(id, out, boxCode, YbxIndexFrom(index));
}

bool YbvTovinMetadataBox::AnswerTable(uint32_t id, YbxVAR& out, uint32_t filter, uint32_t index) const {
  struct Row {
    uint32_t id;
    uint32_t box;
    const BoxCopy* copy;
  };
  // Ties each id to the box it belongs to and to the copy that holds its bytes. The rows point at
  // the members, so no box data is copied. A new id needs a row here and a case in the switch
  // below.
  const Row rows[] = {
      {0x20001, FourCC("THMB"), &THMB_T_}, {0x20002, FourCC("THMB"), &THMB_T_}, {0x20004, FourCC("QXTP"), &QXTP_T_},
      {0x20005, FourCC("QXTP"), &QXTP_T_}, {0x20006, FourCC("QXDT"), &QXDT_T_}, {0x20007, FourCC("QXDT"), &QXDT_T_},
      {0x2000b, FourCC("QZMI"), &QZMI_T_}, {0x2000c, FourCC("QZOK"), &QZOK_T_}, {0x2000d, FourCC("THMB"), &THMB_T_},
      {0x2000e, FourCC("THMB"), &THMB_T_}, {0x2000f, FourCC("QTBO"), &QTBO_T_}, {0x20010, FourCC("QTBO"), &QTBO_T_},
      {0x20011, FourCC("QTBO"), &QTBO_T_}, {0x20012, FourCC("QTBO"), &QTBO_T_}, {0x20013, FourCC("QTBO"), &QTBO_T_},
      {0x40001, FourCC("QZFB"), &QZFB_T_}, {0x40002, FourCC("QZFB"), &QZFB_T_}, {0x40003, FourCC("QZFB"), &QZFB_T_},
      {0x40007, FourCC("QZCV"), &QZCV_},   {0x40008, FourCC("THMB"), &THMB_T_}, {0x4000b, FourCC("QZCM"), &QZCM_T_},
      {0x4000c, FourCC("QZCM"), &QZCM_T_}, {0x4000d, FourCC("QZCM"), &QZCM_T_}, {0x4000e, FourCC("QZCM"), &QZCM_T_},
      {0x4000f, FourCC("QZCM"), &QZCM_T_}, {0x40010, FourCC("QZID"), &QZID_T_},
  };
  const Row* row = nullptr;
  for (const Row& r : rows) {
    if (r.id == id) row = &r;
  }
  // A filter of 0 accepts any box; otherwise it must name the box the id belongs to. The last test
  // stops ids whose box was not met while parsing.
  if (row == nullptr || (filter != 0 && filter != row->box) || !*row->copy) return false;
  const BoxCopy& c = *row->copy;

  uint32_t qxdtCount = 0;
  ybv::HostField(QXTP_T_, 16, &qxdtCount);
  uint32_t qtboCount = 0;
  ybv::HostField(QTBO_T_, 8, &qtboCount);
  // Both offsets are computed in size_t before the index is checked; the cases below compare the
  // index with the count before they use them. Index 2 gives 48 in the QXDT table and 12 + 40 = 52
  // in QTBO.
  const std::size_t qxdt = static_cast<std::size_t>(kQxdtSize) * index;
  const std::size_t qtbo = kQtboHeader + static_cast<std::size_t>(kQtboEntry) * index;

  switch (id) {
    case 0x20001: return AnswerField<uint16_t>(c, 12, kYbxKindU16, out);
    case 0x20002: return AnswerField<uint16_t>(c, 14, kYbxKindU16, out);
    case 0x20004: return AnswerField<uint32_t>(c, 12, kYbxKindU32, out);
    case 0x20005: return AnswerField<uint32_t>(c, 16, kYbxKindU32, out);
    case 0x20006: return index < qxdtCount && AnswerField<uint32_t>(c, qxdt + 12, kYbxKindU32, out);
    case 0x20007: return index < qxdtCount && AnswerField<uint32_t>(c, qxdt + 20, kYbxKindU32, out);
    case 0x2000b:
    case 0x2000c: return AnswerField<uint32_t>(c, 8, kYbxKindU32, out);
    case 0x2000d: return AnswerField<uint32_t>(c, 16, kYbxKindU32, out);
    case 0x2000e: return AnswerField<uint16_t>(c, 20, kYbxKindU16, out);
    case 0x2000f: return AnswerField<uint32_t>(c, 8, kYbxKindU32, out);
    // The entry is taken from the converted copy, so the integers within these 20 bytes are in
    // host order.
    case 0x20010: return index < qtboCount && AnswerBytes(c, qtbo, kQtboEntry, kYbxKindU8, false, out);
    case 0x20011: return index < qtboCount && AnswerField<uint32_t>(c, qtbo, kYbxKindU32, out);
    case 0x20012: return index < qtboCount && AnswerField<uint64_t>(c, qtbo + 4, kYbxKindU64, out);
    case 0x20013: return index < qtboCount && AnswerField<uint64_t>(c, qtbo + 12, kYbxKindU64, out);
    // Three blocks of 16 bytes lie back to back at 12, 28 and 44, which takes the box to 60 bytes.
    case 0x40001: return AnswerBytes(c, 12, 16, kYbxKindU8, false, out);
    case 0x40002: return AnswerBytes(c, 28, 16, kYbxKindU8, false, out);
    case 0x40003: return AnswerBytes(c, 44, 16, kYbxKindU8, false, out);
    case 0x40007: return AnswerBytes(c, 8, 30, kYbxKindU8, false, out);
    case 0x40008: {
      // The JPEG's length is the box's own claim: it must lie inside the box.
      uint32_t jpegLength = 0;
      if (!ybv::HostField(c, 16, &jpegLength)) return false;
      return AnswerBytes(c, kThmbJpeg, jpegLength, kYbxKindU8, false, out);
    }
    // The QZCM fields adjoin: 16 bytes at 8, 8 at 24, 16 at 32, a u16 at 48 and a byte at 50. Only
    // the u16 needed conversion when the box was copied.
    case 0x4000b: return AnswerBytes(c, 8, 16, 8, true, out);
    case 0x4000c: return AnswerBytes(c, 24, 8, 8, true, out);
    case 0x4000d: return AnswerBytes(c, 32, 16, 8, true, out);
    case 0x4000e: return AnswerField<uint16_t>(c, 48, kYbxKindU16, out);
    case 0x4000f: return AnswerField<uint8_t>(c, 50, kYbxKindU8, out);
    case 0x40010: return AnswerBytes(c, 8, 32, kYbxKindU8, false, out);
    default: return false;
  }
}
