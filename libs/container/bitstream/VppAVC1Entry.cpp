/*
 * Checks and decodes one avc1 sample entry from memory into a state object, then answers numbered
 * property requests from that state. The constructor validates the entry, reads its fixed head and
 * walks the child boxes, handing colr and avcC to their own readers. Each source has a read flag
 * that is set once its fields are stored, and property requests test these flags so that defaults
 * are not reported as file data. Parameter sets from avcC also pass through the H.264 parser,
 * whose records back the codec properties.
 */
#include "libs/container/bitstream/VppAVC1Entry.h"

#include "libs/container/YbxBytes.h"

namespace {

// Also the offset of the first child box within the entry.
constexpr uint32_t kVisualEntryHeadSize = 86;
// A colr box needs its header, the colour type and the three 16-bit values;
// an nclx box one byte more for the full-range flag.
constexpr uint32_t kColrMinSize = 18;
constexpr uint32_t kNclxMinSize = 19;
// avcC: box header, four bytes of profile and level, the length size and the
// SPS count.
constexpr uint32_t kAvcCMinSize = 14;

// The value receives the raw bytes of the struct as sizeof(T) elements of one byte, so whoever
// reads it needs the same struct layout. T must be trivially copyable.
template <typename T>
void SetRecord(const T& record, YbxVAR& value) {
  YbxCellSetBytes(&record, 1, sizeof(T), 0, value.Cell());
}

}  // namespace

// The reads run in file order with no offsets of their own, so leaving out or reordering one
// shifts every later field. Entry must have 86 readable bytes.
void VppReadVisualEntryHead(const uint8_t* e, tagYBX_STSD_V& r) {
  ybx::ByteReader in(e, kVisualEntryHeadSize);
  r.head.size = in.U32();
  r.head.format = in.U32();
  r.head.reserved1 = in.U32();
  r.head.reserved2 = in.U16();
  r.head.dataReferenceIndex = in.U16();
  r.preDefined1 = in.U16();
  r.reserved3 = in.U16();
  for (uint32_t& v : r.preDefined2) v = in.U32();
  r.width = in.U16();
  r.height = in.U16();
  r.horizontalResolution = in.U32();
  r.verticalResolution = in.U32();
  r.reserved4 = in.U32();
  r.frameCount = in.U16();
  in.Copy(r.compressorName, sizeof(r.compressorName));
  r.depth = in.U16();
  r.preDefined3 = in.U16();
}

VppAVC1Entry::VppAVC1Entry(const uint8_t* bytes, uint32_t length, bool* ok) : state_(new VppAVC1EntryState) {
  // The length test comes before the loads, which keeps them inside the buffer. The entry may be
  // shorter than the buffer, and Parse gets the entry's own size so that bytes after it are not
  // taken for children.
  const bool readable = bytes != nullptr && length >= kVisualEntryHeadSize && ybx::LoadBE32(bytes) <= length &&
                        ybx::LoadBE32(bytes + 4) == ybx::FourCC("avc1");
  if (readable) Parse(bytes, ybx::LoadBE32(bytes));
  if (ok != nullptr) *ok = readable;
}

VppAVC1Entry::~VppAVC1Entry() = default;

void VppAVC1Entry::Parse(const uint8_t* entry, uint32_t size) {
  VppReadVisualEntryHead(entry, state_->head);
  state_->entryRead = 1;
  // Child boxes follow the head; a child that would run past the entry, or
  // one whose size cannot even hold its header, ends the walk.
  uint64_t offset = kVisualEntryHeadSize;
  // The 64-bit offset keeps the sums from wrapping on large child sizes. With an entry of 150
  // bytes, a colr of 19 at 86 leads to an avcC of 45 at 105, and the walk ends at 150.
  while (offset + 8 <= size) {
    const uint8_t* child = entry + offset;
    const uint32_t childSize = ybx::LoadBE32(child);
    const uint32_t childType = ybx::LoadBE32(child + 4);
    // A size of 0 would otherwise keep the walk on the same child forever.
    if (childSize < 8 || offset + childSize > size) break;
    if (childType == ybx::FourCC("colr")) ReadColour(child, childSize);
    if (childType == ybx::FourCC("avcC")) ReadConfiguration(child, childSize);
    offset += childSize;
  }
}

// Offsets count from the box header: colour type at 8, the three values at 12, 14 and 16, the flag
// byte at 18. An nclx box of 18 bytes still supplies the three values through the colr fields, but
// no full-range flag.
void VppAVC1Entry::ReadColour(const uint8_t* box, uint32_t size) {
  if (size < kColrMinSize) return;
  VppAVC1EntryState& s = *state_;
  s.colrSize = size;
  s.colrType = ybx::LoadBE32(box + 4);
  s.colourType = ybx::LoadBE32(box + 8);
  s.colrPrimaries = ybx::LoadBE16(box + 12);
  s.colrTransfer = ybx::LoadBE16(box + 14);
  s.colrMatrix = ybx::LoadBE16(box + 16);
  s.colrRead = 1;
  if (s.colourType != ybx::FourCC("nclx") || size < kNclxMinSize) return;
  s.nclxPrimaries = s.colrPrimaries;
  s.nclxTransfer = s.colrTransfer;
  s.nclxMatrix = s.colrMatrix;
  // The flag is the top bit of its byte, so 0x80 gives 1 and the lower seven bits are dropped.
  s.nclxFullRange = box[18] >> 7;
  s.nclxRead = 1;
}

void VppAVC1Entry::ReadConfiguration(const uint8_t* box, uint32_t size) {
  if (size < kAvcCMinSize) return;
  // Every parameter set and count must lie inside the box; a box that claims
  // more is refused whole.
  ybx::ByteReader in(box + 8, size - 8);
  // Everything is read into locals first, so a refused box leaves the state untouched.
  const uint8_t version = in.U8();
  const uint8_t profile = in.U8();
  const uint8_t compatibility = in.U8();
  const uint8_t level = in.U8();
  // The masks remove reserved upper bits: 0xFF gives 3, meaning four-byte NAL lengths, and 0xE1
  // gives one SPS.
  const uint8_t lengthSizeMinusOne = in.U8() & 0x03;
  const uint8_t spsCount = in.U8() & 0x1F;
  std::vector<uint8_t> sps, pps;
  for (uint32_t i = 0; i < spsCount; ++i) {
    const uint16_t n = in.U16();
    // Position counts from box + 8, where the reader starts. The bounds are tested before copying
    // because Skip comes afterwards. Later sets are not kept, yet they must be stepped over to
    // reach the PPS count.
    if (i == 0 && in.Ok() && n <= in.Remaining()) sps.assign(box + 8 + in.Position(), box + 8 + in.Position() + n);
    in.Skip(n);
  }
  const uint8_t ppsCount = in.U8();
  for (uint32_t i = 0; i < ppsCount; ++i) {
    const uint16_t n = in.U16();
    if (i == 0 && in.Ok() && n <= in.Remaining()) pps.assign(box + 8 + in.Position(), box + 8 + in.Position() + n);
    in.Skip(n);
  }
  if (!in.Ok()) return;

  VppAVC1EntryState& s = *state_;
  s.configurationVersion = version;
  s.profileIndication = profile;
  s.profileCompatibility = compatibility;
  s.levelIndication = level;
  s.lengthSizeMinusOne = lengthSizeMinusOne;
  s.spsCount = spsCount;
  s.ppsCount = ppsCount;
  // The SPS goes first because a PPS refers to an SPS. Both calls must precede the moves below,
  // which take the bytes out of the local vectors.
  s.parser.ParseNal(sps.data(), sps.size());
  s.parser.ParseNal(pps.data(), pps.size());
  s.sps = std::move(sps);
  s.pps = std::move(pps);
  s.avcCRead = 1;
}

// The result does not tell whether a property was found; a caller can pass an empty value and look
// at its kind afterwards.
bool VppAVC1Entry::GetProperty(uint32_t id, YbxVAR& value) const {
  const VppAVC1EntryState& s = *state_;
  const bool colour = s.nclxRead || s.colrRead;
  // The nclx values win when present; otherwise the plain colr ones serve, for example for an nclc
  // box.
  auto colourValue = [&](uint16_t nclx, uint16_t colr) { return s.nclxRead ? nclx : colr; };
  // Pointers to these locals may be passed on because the setters copy the bytes before returning.
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  switch (id) {
    case kVppAvcWidth:
      if (s.entryRead) value.Variant().SetKind3(&s.head.width);
      break;
    case kVppAvcHorizontalResolution:
      if (s.entryRead) value.Variant().SetKind4(&s.head.horizontalResolution);
      break;
    case kVppAvcVerticalResolution:
      if (s.entryRead) value.Variant().SetKind4(&s.head.verticalResolution);
      break;
    case kVppAvcFrameCount:
      if (s.entryRead) value.Variant().SetKind3(&s.head.frameCount);
      break;
    case kVppAvcCompressorName:
      // The whole fixed field is passed on, including the length byte the format puts first and
      // any padding.
      if (s.entryRead) YbxCellSetText8(s.head.compressorName, sizeof(s.head.compressorName), value.Cell());
      break;
    case kVppAvcDepth:
      if (s.entryRead) value.Variant().SetKind3(&s.head.depth);
      break;
    case kVppAvcColourPrimaries:
      u16 = colourValue(s.nclxPrimaries, s.colrPrimaries);
      if (colour) value.Variant().SetKind3(&u16);
      break;
    case kVppAvcTransferCharacteristics:
      u16 = colourValue(s.nclxTransfer, s.colrTransfer);
      if (colour) value.Variant().SetKind3(&u16);
      break;
    case kVppAvcMatrixCoefficients:
      u16 = colourValue(s.nclxMatrix, s.colrMatrix);
      if (colour) value.Variant().SetKind3(&u16);
      break;
    case kVppAvcFullRange:
      // Stored as a flag, which YbxCellGetUInt32 answers with 0 whatever its value, so it has to
      // be read from the cell.
      if (s.nclxRead) value.Variant().SetKind6(&s.nclxFullRange);
      break;
    case kVppAvcPpsRecord:
      if (s.avcCRead) SetRecord(s.parser.Pps(), value);
      break;
    case kVppAvcVuiRecord:
      if (s.avcCRead) SetRecord(s.parser.Vui(), value);
      break;
    case kVppAvcNalHrdRecord:
      if (s.avcCRead) SetRecord(s.parser.NalHrd(), value);
      break;
    case kVppAvcVclHrdRecord:
      if (s.avcCRead) SetRecord(s.parser.VclHrd(), value);
      break;
    case kVppAvcSliceHeaderRecord:
      if (s.avcCRead) SetRecord(s.parser.SliceHeader(), value);
      break;
    case kVppAvcBitDepthLumaMinus8:
      // The stored number is the depth less 8, so 2 stands for 10-bit luma.
      u32 = s.parser.Sps().bit_depth_luma_minus8;
      if (s.avcCRead) value.Variant().SetKind4(&u32);
      break;
    case kVppAvcBitDepthChromaMinus8:
      u32 = s.parser.Sps().bit_depth_chroma_minus8;
      if (s.avcCRead) value.Variant().SetKind4(&u32);
      break;
    case kVppAvcChromaFormatIdc:
      u32 = s.parser.Sps().chroma_format_idc;
      if (s.avcCRead) value.Variant().SetKind4(&u32);
      break;
    default:
      break;
  }
  return true;
}
