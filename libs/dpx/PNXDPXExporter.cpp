/*
 * Serialises one frame as a DPX file. Export first sizes the user data, because the image offsets
 * depend on it, then fills the header structures from the property set, writes them in file order
 * and appends the pixel rows. The fill and write steps are virtual, which lets CVPPDPXExporter
 * enlarge the user data section without repeating the sequence. A property set and an output
 * stream must both be present before Export, and Close lets go of the stream.
 */
#include "libs/dpx/PNXDPXExporter.h"

#include <algorithm>
#include <cstring>

#include "platform/text/Text.h"

namespace {

constexpr uint32_t kUndefined = PNXDPXExporter::kUndefined32;
constexpr uint16_t kUndefined16 = 0xFFFF;
constexpr uint8_t kUndefined8 = 0xFF;

uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Copies a wide text, converted to the ANSI code page, into a field of
// `fieldLength` bytes (the in-memory field has one more, left zero).
template <std::size_t N>
void CopyText(char (&field)[N], const std::shared_ptr<VPP::CUString>& text) {
  // Clearing first means that an absent, empty or unconvertible text leaves the whole field zero.
  std::memset(field, 0, N);
  if (!text || text->Text().empty()) return;
  std::string ansi;
  try {
    ansi = hlx::text::Utf16ToUtf8(text->Text());
  } catch (...) {
    return;
  }
  // The terminator is copied too when it fits, and the last byte of the array is never touched.
  // For a 101-byte array, a 100-byte text fills all 100 bytes of the file field, and a longer one
  // is cut there.
  std::memcpy(field, ansi.data(), std::min(ansi.size() + 1, N - 1));
}

// A date object as "YYYY:MM:DD:hh:mm:ss" (24 bytes at most).
template <std::size_t N>
void CopyDate(char (&field)[N], const std::shared_ptr<VPP::CKrxXsdDateAndTime>& date) {
  // Without a date the field keeps its contents, so the caller must have cleared it beforehand.
  if (!date) return;
  hlx::text::FormatBounded(field, std::min<std::size_t>(N, 25), "%04d:%02d:%02d:%02d:%02d:%02d", int{date->year},
                           int{date->month}, int{date->day}, int{date->hour}, int{date->minute},
                           int{date->second});
}

// Writes the text field as it lies in the file: its length without the
// terminator byte kept in memory.
template <std::size_t N>
bool WriteText(PNXDPXDataStream& out, const char (&field)[N]) {
  return out.WriteBytes(field, N - 1);
}

}  // namespace

// ---- PNXDPXDataStream ----

bool PNXDPXDataStream::WriteBytes(const void* bytes, uint64_t count) {
  // Nothing is written without a stream, and a zero count succeeds without a call to it. The
  // position advances only after a complete write, so it stays where it was when the stream takes
  // fewer bytes.
  if (!stream_) return false;
  if (count == 0) return true;
  if (stream_->Write(bytes, count, position_) != count) return false;
  position_ += count;
  return true;
}

bool PNXDPXDataStream::WriteU16(uint16_t value) {
  if (swap_) value = static_cast<uint16_t>((value >> 8) | (value << 8));
  return WriteBytes(&value, 2);  // the host is little-endian
}

bool PNXDPXDataStream::WriteU32(uint32_t value) {
  // The magic number 0x53445058 shows the effect: swapped, its bytes in the file read "SDPX",
  // unswapped "XPDS". Readers of DPX tell the byte order from this.
  if (swap_) value = __builtin_bswap32(value);
  return WriteBytes(&value, 4);
}

// Works in pieces of at most 512 bytes; a fill of 6112 bytes takes eleven full pieces and one of
// 480.
bool PNXDPXDataStream::WriteFilled(uint8_t value, uint64_t count) {
  uint8_t block[512];
  std::memset(block, value, sizeof block);
  while (count > 0) {
    const uint64_t piece = std::min<uint64_t>(count, sizeof block);
    if (!WriteBytes(block, piece)) return false;
    count -= piece;
  }
  return true;
}

// ---- PNXDPXExporter ----

PNXDPXExporter::~PNXDPXExporter() = default;

// The set is shared, not copied, so changes made to it before Export still count. Updating an
// existing writer here lets this and SetOutputStream be called in either order.
void PNXDPXExporter::SetPropertySet(std::shared_ptr<PNXDPXExportFrameProperty> property) {
  property_ = std::move(property);
  if (writer_ && property_) writer_->SetSwap(property_->byteOrder == 1);
}

// A null stream just detaches the old one. If the writer can't be allocated there is no error
// here; Export then returns 1.
void PNXDPXExporter::SetOutputStream(std::shared_ptr<VPP::CUMemoryStream> stream) {
  writer_.reset();
  if (!stream) return;
  try {
    writer_ = std::make_shared<PNXDPXDataStream>(std::move(stream), property_ && property_->byteOrder == 1);
  } catch (...) {
    writer_.reset();
  }
}

int PNXDPXExporter::Close() {
  // The property set is kept, but another Export needs a new SetOutputStream call first.
  writer_.reset();
  return 0;
}

// Turns the stream's true into 0, the success value Export expects from a row.
int PNXDPXExporter::WriteRow(const uint8_t* row, uint32_t rowBytes) {
  if (!writer_) return 1;
  return writer_->WriteBytes(row, rowBytes) ? 0 : 1;
}

bool PNXDPXExporter::WriteUserDataFill() { return writer_ && writer_->WriteFilled(0xFF, userDataSize_); }

// Runs before the header fills, which read userDataSize_. The base class leaves only the zeroed
// 32-byte id in the section.
void PNXDPXExporter::PrepareUserData() {
  std::memset(userId_, 0, sizeof userId_);
  userDataSize_ = 0;
}

void PNXDPXExporter::FillFileInformationHeader() {
  const PNXDPXExportFrameProperty& p = *property_;
  // Any other byte order falls back to little-endian. The correction is stored in the shared
  // property set, so its owner sees it too. The swap flag is then set again because the set may
  // have changed since it was attached.
  if (p.byteOrder != 0 && p.byteOrder != 1) property_->byteOrder = 0;
  if (writer_) writer_->SetSwap(property_->byteOrder == 1);
  file_ = {};
  file_.magic = kMagic;
  // With no extra user data this is 0 + 2048 + 32 = 2080; with the 6112 bytes of CVPPDPXExporter
  // it is 8192.
  file_.imageOffset = userDataSize_ + kHeadersSize + kUserIdSize;
  std::memcpy(file_.version, "V2.0", 4);
  file_.fileSize = 0;  // patched once the rows are written
  file_.dittoKey = 1;  // each frame stands alone
  // The first three sections take 768 + 640 + 256 = 1664 bytes and the last two 256 + 128 = 384,
  // together kHeadersSize. Changing a field or a reserved run in the write methods would break
  // these sums and the image offset.
  file_.genericSize = 1664;
  file_.industrySize = 384;
  file_.userDataSize = userDataSize_ + kUserIdSize;
  CopyText(file_.imageFileName, p.imageFileName);
  CopyDate(file_.creationTime, p.creationTime);
  // A text takes precedence over the date object. Because CopyText clears the field first, a text
  // object that is present but empty also erases the date.
  if (p.creationDateTimeText) CopyText(file_.creationTime, p.creationDateTimeText);
  CopyText(file_.creator, p.creator);
  file_.encryptionKey = kUndefined;  // not encrypted
}

void PNXDPXExporter::FillImageInformationHeader() {
  const PNXDPXExportFrameProperty& p = *property_;
  image_ = {};
  image_.orientation = p.orientation;
  image_.elementCount = 1;
  image_.pixelsPerLine = static_cast<uint32_t>(p.width);
  image_.linesPerElement = static_cast<uint32_t>(p.height);
  // All eight elements start out undefined, and only the first is then described. Its low and high
  // values keep the undefined mark.
  for (DPXImageElement& e : image_.elements) {
    e.dataSign = e.lowData = e.lowQuantity = e.highData = e.highQuantity = kUndefined;
    e.descriptor = e.transfer = e.colorimetric = e.bitSize = kUndefined8;
    e.packing = e.encoding = kUndefined16;
    e.dataOffset = e.endOfLinePadding = e.endOfImagePadding = kUndefined;
  }
  DPXImageElement& first = image_.elements[0];
  const bool rgb = p.elementLayout >= 1 && p.elementLayout <= 3;
  first.dataSign = 0;  // unsigned
  first.descriptor = rgb ? 50 : 0;
  first.transfer = 4;      // unspecified video
  first.colorimetric = 4;  // unspecified video
  const int32_t d = p.bitDepth;
  // A depth outside this list is recorded as 10, which covers 10 itself and the property's default
  // of 0.
  first.bitSize = static_cast<uint8_t>(d == 1 || d == 8 || d == 12 || d == 16 || d == 32 || d == 64 ? d : 10);
  first.packing = p.elementLayout == 1 || p.elementLayout == 2 ? 1 : 0;  // 1: filled to 32-bit words, method A
  first.encoding = 0;
  // Must equal imageOffset in the file header, as both point to the first pixel row. They agree
  // because both are computed from the same userDataSize_.
  first.dataOffset = userDataSize_ + kHeadersSize + kUserIdSize;
  // Rows are written at exactly their pixel length.
  first.endOfLinePadding = 0;
  first.endOfImagePadding = 0;
}

void PNXDPXExporter::FillOrientationHeader() {
  const PNXDPXExportFrameProperty& p = *property_;
  // Texts that are not set, such as the input device name, stay zero, while numbers without a
  // value get the all-ones undefined mark.
  orientation_ = {};
  orientation_.xOffset = orientation_.yOffset = kUndefined;
  orientation_.xCenter = orientation_.yCenter = kUndefined;
  orientation_.xOriginalSize = orientation_.yOriginalSize = kUndefined;
  CopyText(orientation_.sourceFileName, p.sourceImageFileName);
  CopyDate(orientation_.sourceTime, p.sourceTime);
  if (p.sourceDateTimeText) CopyText(orientation_.sourceTime, p.sourceDateTimeText);
  CopyText(orientation_.inputDeviceSerial, p.inputDeviceSerialNumber);
  for (uint16_t& b : orientation_.border) b = kUndefined16;
  orientation_.aspectHorizontal = static_cast<uint32_t>(p.pixelAspectHorizontal);
  orientation_.aspectVertical = static_cast<uint32_t>(p.pixelAspectVertical);
  orientation_.xScannedSize = orientation_.yScannedSize = kUndefined;
}

void PNXDPXExporter::FillFilmIndustryHeader() {
  const PNXDPXExportFrameProperty& p = *property_;
  film_ = {};
  film_.framePosition = static_cast<uint32_t>(p.framePosition);
  film_.sequenceLength = static_cast<uint32_t>(p.sequenceLength);
  film_.heldCount = 1;
  // The television header stores the same rate as its temporal rate, so the two sections agree.
  film_.frameRate = FloatBits(VPP::FrameRateFromRational(p.frameRate));
  // Already a float bit pattern, so it is not passed through FloatBits; the property's default is
  // the undefined mark.
  film_.shutterAngle = p.shutterAngleBits;
}

void PNXDPXExporter::FillTelevisionIndustryHeader() {
  const PNXDPXExportFrameProperty& p = *property_;
  television_ = {};
  // Without a time code both words stay 0 and are not marked undefined.
  if (p.timecode) {
    uint8_t packed[4];
    uint8_t bits[4];
    p.timecode->GetPacked(packed, bits, VPP::kAssignmentOwn);
    // Going through a 32-bit value lets WriteU32 handle the byte order. Flag bits aside,
    // 01:02:03:04 is packed as 04 03 02 01, which reads as 0x01020304 and appears as 01 02 03 04
    // in a big-endian file.
    std::memcpy(&television_.timecode, packed, 4);  // hh mm ss ff read little-endian
    std::memcpy(&television_.userBits, bits, 4);
  }
  television_.interlace = p.interlace;
  television_.fieldNumber = kUndefined8;
  television_.videoSignal = kUndefined8;
  television_.zero = 0;
  television_.horizontalRate = television_.verticalRate = kUndefined;
  television_.temporalRate = FloatBits(VPP::FrameRateFromRational(p.frameRate));
  television_.timeOffset = television_.gamma = television_.blackLevel = television_.blackGain = kUndefined;
  television_.breakpoint = television_.whiteLevel = television_.integrationTime = kUndefined;
}

bool PNXDPXExporter::WriteFileInformationHeader() {
  if (!writer_) return false;
  PNXDPXDataStream& w = *writer_;
  const DPXFileInformationHeader& h = file_;
  // Fields go out one by one because the structure in memory has longer texts and may contain
  // padding. The order is the file layout, 768 bytes in all, and the chain stops at the first
  // failed write.
  return w.WriteU32(h.magic) && w.WriteU32(h.imageOffset) && WriteText(w, h.version) && w.WriteU32(h.fileSize) &&
         w.WriteU32(h.dittoKey) && w.WriteU32(h.genericSize) && w.WriteU32(h.industrySize) &&
         w.WriteU32(h.userDataSize) && WriteText(w, h.imageFileName) && WriteText(w, h.creationTime) &&
         WriteText(w, h.creator) && WriteText(w, h.project) && WriteText(w, h.copyright) &&
         w.WriteU32(h.encryptionKey) && w.WriteFilled(0xFF, 104);  // reserved
}

bool PNXDPXExporter::WriteImageInformationHeader() {
  if (!writer_) return false;
  PNXDPXDataStream& w = *writer_;
  const DPXImageInformationHeader& h = image_;
  if (!(w.WriteU16(h.orientation) && w.WriteU16(h.elementCount) && w.WriteU32(h.pixelsPerLine) &&
        w.WriteU32(h.linesPerElement)))
    return false;
  // Each element takes 72 bytes in the file, and all eight are written whatever elementCount says,
  // since the sections that follow have fixed offsets.
  for (const DPXImageElement& e : h.elements) {
    if (!(w.WriteU32(e.dataSign) && w.WriteU32(e.lowData) && w.WriteU32(e.lowQuantity) && w.WriteU32(e.highData) &&
          w.WriteU32(e.highQuantity) && w.WriteU8(e.descriptor) && w.WriteU8(e.transfer) &&
          w.WriteU8(e.colorimetric) && w.WriteU8(e.bitSize) && w.WriteU16(e.packing) && w.WriteU16(e.encoding) &&
          w.WriteU32(e.dataOffset) && w.WriteU32(e.endOfLinePadding) && w.WriteU32(e.endOfImagePadding) &&
          WriteText(w, e.description)))
      return false;
  }
  return w.WriteFilled(0xFF, 52);  // reserved
}

bool PNXDPXExporter::WriteOrientationHeader() {
  if (!writer_) return false;
  PNXDPXDataStream& w = *writer_;
  const DPXOrientationHeader& h = orientation_;
  return w.WriteU32(h.xOffset) && w.WriteU32(h.yOffset) && w.WriteU32(h.xCenter) && w.WriteU32(h.yCenter) &&
         w.WriteU32(h.xOriginalSize) && w.WriteU32(h.yOriginalSize) && WriteText(w, h.sourceFileName) &&
         WriteText(w, h.sourceTime) && WriteText(w, h.inputDeviceName) && WriteText(w, h.inputDeviceSerial) &&
         w.WriteU16(h.border[0]) && w.WriteU16(h.border[1]) && w.WriteU16(h.border[2]) &&
         w.WriteU16(h.border[3]) && w.WriteU32(h.aspectHorizontal) && w.WriteU32(h.aspectVertical) &&
         w.WriteU32(h.xScannedSize) && w.WriteU32(h.yScannedSize) && w.WriteFilled(0xFF, 20);  // reserved
}

bool PNXDPXExporter::WriteFilmIndustryHeader() {
  if (!writer_) return false;
  PNXDPXDataStream& w = *writer_;
  const DPXFilmIndustryHeader& h = film_;
  return WriteText(w, h.manufacturer) && WriteText(w, h.filmType) && WriteText(w, h.offsetPerfs) &&
         WriteText(w, h.prefix) && WriteText(w, h.count) && WriteText(w, h.format) && w.WriteU32(h.framePosition) &&
         w.WriteU32(h.sequenceLength) && w.WriteU32(h.heldCount) && w.WriteU32(h.frameRate) &&
         w.WriteU32(h.shutterAngle) && WriteText(w, h.frameId) && WriteText(w, h.slate) &&
         w.WriteFilled(0xFF, 56);  // reserved
}

bool PNXDPXExporter::WriteTelevisionIndustryHeader() {
  if (!writer_) return false;
  PNXDPXDataStream& w = *writer_;
  const DPXTelevisionIndustryHeader& h = television_;
  return w.WriteU32(h.timecode) && w.WriteU32(h.userBits) && w.WriteU8(h.interlace) && w.WriteU8(h.fieldNumber) &&
         w.WriteU8(h.videoSignal) && w.WriteU8(h.zero) && w.WriteU32(h.horizontalRate) &&
         w.WriteU32(h.verticalRate) && w.WriteU32(h.temporalRate) && w.WriteU32(h.timeOffset) &&
         w.WriteU32(h.gamma) && w.WriteU32(h.blackLevel) && w.WriteU32(h.blackGain) && w.WriteU32(h.breakpoint) &&
         w.WriteU32(h.whiteLevel) && w.WriteU32(h.integrationTime) && w.WriteFilled(0xFF, 76);  // reserved
}

bool PNXDPXExporter::WriteUserData() {
  // The id and the fill together end exactly at the image offset; for CVPPDPXExporter that is 2048
  // + 32 + 6112 = 8192.
  return writer_ && writer_->WriteBytes(userId_, sizeof userId_) && WriteUserDataFill();
}

// The caller provides height rows of rowBytes each, stored without gaps. rowBytes is not compared
// with the width or bit depth in the header. A failure part way leaves what was already written in
// the stream.
int PNXDPXExporter::Export(const uint8_t* pixels, uint32_t rowBytes) {
  if (!property_ || !writer_) return 1;
  // The fills use the user data size, so it comes first.
  PrepareUserData();
  FillFileInformationHeader();
  FillImageInformationHeader();
  FillOrientationHeader();
  FillFilmIndustryHeader();
  FillTelevisionIndustryHeader();
  if (writer_->Stream() == nullptr) return 1;
  writer_->SetPosition(0);
  if (!WriteFileInformationHeader() || !WriteImageInformationHeader() || !WriteOrientationHeader() ||
      !WriteFilmIndustryHeader() || !WriteTelevisionIndustryHeader() || !WriteUserData())
    return 1;
  const int32_t lines = property_->height;
  for (int32_t i = 0; i < lines; ++i) {
    // The offset is computed in 64 bits so that large images do not wrap it.
    const int result = WriteRow(pixels + static_cast<uint64_t>(i) * rowBytes, rowBytes);
    if (result != 0) return result;
  }
  // This is the length of the whole stream, not the writer's position, so the stream should hold
  // nothing beyond this file.
  const uint64_t total = writer_->Stream()->GetLength();
  file_.fileSize = static_cast<uint32_t>(total);
  // The size field lies at offset 16, after the 4-byte magic, the 4-byte image offset and the
  // 8-byte version. It is written through WriteU32 to get the same byte order as the rest.
  if (total >= 16) {
    // A failure here is silent: offset 16 keeps 0.
    writer_->SetPosition(16);
    writer_->WriteU32(file_.fileSize);
  }
  return 0;
}

// ---- CVPPDPXExporter ----

void CVPPDPXExporter::PrepareUserData() {
  // The base call clears the id and sets the size to 0, so the configured size has to be assigned
  // after it.
  PNXDPXExporter::PrepareUserData();
  userDataSize_ = configuredUserDataSize_;
}

// The base version resets the whole structure, so the override must come after it. Only the length
// field changes; imageOffset still counts the user data and leads readers to the pixels.
void CVPPDPXExporter::FillFileInformationHeader() {
  PNXDPXExporter::FillFileInformationHeader();
  // The user data is not described as a length here.
  file_.userDataSize = kUndefined;
}
