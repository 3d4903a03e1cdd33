/*
 * Turns one frame's pixels and metadata into a complete DPX file image in memory.
 * CreateFrameFileData picks the MP4 or the raw-movie path by the metadata's dynamic type. Either
 * path builds a property set from the values fixed in Create and those of the frame, and
 * BuildDPXFileStream then runs the exporter over a stream laid on a block kept between frames.
 * Because that block is shared, one generator must make its frames one at a time. Failures come
 * back as null or an empty optional, and a date that cannot be formed does not stop the frame.
 */
#include "libs/dpx/VPPFrameData.h"

#include <ctime>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/bytes/ByteReader.h"
#include "platform/text/Text.h"

// ---- pixel data ----

uint32_t ComponentsOfPixelKind(int32_t kind) {
  switch (kind) {
    case 3:
    case 6: return 3;
    case 1:
    case 2:
    case 4:
    case 5: return 4;
    // RowBytesFit computes a need of zero bytes from this 0, so an unknown kind passes with any
    // row length.
    default: return 0;
  }
}

// The info is copied by value, so the caller's object need not outlive this one. The pixel pointer
// stays null until Wrap or Create sets it.
CVPPRGBDataImpl::CVPPRGBDataImpl(uint32_t width, uint32_t height, uint32_t rowBytes, const CVPPImageInfo* info)
    : width_(width),
      height_(height),
      rowBytes_(rowBytes),
      hasInfo_(info != nullptr),
      info_(info != nullptr ? *info : CVPPImageInfo(0, 0)) {}

CVPPRGBDataImpl::~CVPPRGBDataImpl() {
  // Only Create sets ownsPixels_, after a malloc, so free matches it; rows borrowed through Wrap
  // are left to their owner.
  if (ownsPixels_) std::free(const_cast<uint8_t*>(pixels_));
}

// Without an info, this and the three getters below give the fallback fields, which are zero, so
// ComponentsPerPixel is zero as well.
uint32_t CVPPRGBDataImpl::BitDepth() const { return hasInfo_ ? info_.BitDepth() : fallbackBitDepth_; }
int32_t CVPPRGBDataImpl::PixelKind() const { return hasInfo_ ? info_.PixelKind() : fallbackKind_; }
int32_t CVPPRGBDataImpl::Value1() const { return hasInfo_ ? info_.Value1() : fallbackValue1_; }
int32_t CVPPRGBDataImpl::Value2() const { return hasInfo_ ? info_.Value2() : fallbackValue2_; }

namespace {

// Bits are rounded up to whole bytes per pixel, not per row: kind 6 at 16 bits needs 6 bytes, so
// 1920 pixels need 11520, while 10 bits need 4 bytes a pixel. A null info asks for nothing and
// passes. The 64-bit product keeps a large width from wrapping to a small need.
bool RowBytesFit(uint32_t width, uint32_t rowBytes, const CVPPImageInfo* info) {
  const uint32_t components = info != nullptr ? ComponentsOfPixelKind(info->PixelKind()) : 0;
  const uint32_t depth = info != nullptr ? info->BitDepth() : 0;
  return rowBytes >= uint64_t{(components * depth + 7) / 8} * width;
}

void SetError(int* error, int code) {
  if (error != nullptr) *error = code;
}

}  // namespace

std::unique_ptr<CVPPRGBDataImpl> CVPPRGBDataImpl::Wrap(uint32_t width, uint32_t height, uint32_t rowBytes,
                                                       const CVPPImageInfo* info, const uint8_t* pixels, int* error) {
  // Null pixels share the error code of rows that are too short, so a caller cannot tell the two
  // apart by the code.
  if (!RowBytesFit(width, rowBytes, info) || pixels == nullptr) {
    SetError(error, kRowBytesTooSmall);
    return nullptr;
  }
  std::unique_ptr<CVPPRGBDataImpl> data(new (std::nothrow) CVPPRGBDataImpl(width, height, rowBytes, info));
  if (!data) {
    SetError(error, kNoMemory);
    return nullptr;
  }
  // ownsPixels_ stays false here, which is what keeps the destructor from freeing the caller's
  // rows.
  data->pixels_ = pixels;
  SetError(error, kOk);
  return data;
}

std::unique_ptr<CVPPRGBDataImpl> CVPPRGBDataImpl::Create(uint32_t width, uint32_t height, uint32_t rowBytes,
                                                         const CVPPImageInfo* info, const void* source,
                                                         uint64_t sourceStride, int* error) {
  // A stride below rowBytes is refused too, since each copy reads rowBytes bytes from the start of
  // its source row.
  if (!RowBytesFit(width, rowBytes, info) || source == nullptr || sourceStride < rowBytes) {
    SetError(error, kRowBytesTooSmall);
    return nullptr;
  }
  std::unique_ptr<CVPPRGBDataImpl> data(new (std::nothrow) CVPPRGBDataImpl(width, height, rowBytes, info));
  const uint64_t size = uint64_t{rowBytes} * height;
  // An empty image still asks for one byte, because malloc(0) may return null and would look like
  // a lack of memory. The SIZE_MAX test matters where size_t is narrower than 64 bits.
  auto* copy = data && size <= SIZE_MAX ? static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(size ? size : 1)))
                                        : nullptr;
  // This one test covers both failures: when the object itself could not be made, copy is null as
  // well.
  if (copy == nullptr) {
    SetError(error, kNoMemory);
    return nullptr;
  }
  const auto* from = static_cast<const uint8_t*>(source);
  // The copy is packed at rowBytes per row whatever the source stride, so DataSize is the exact
  // size of the block. Both offsets are computed in 64 bits.
  for (uint32_t y = 0; y < height; ++y) std::memcpy(copy + uint64_t{y} * rowBytes, from + y * sourceStride, rowBytes);
  data->pixels_ = copy;
  data->ownsPixels_ = true;
  SetError(error, kOk);
  return data;
}

// ---- metadata ----

namespace {

// The stamp is a time in units of 1/rate second: frame 100 at 24000/1001 gives 100100 over 24000,
// about 4.17 seconds. The product wraps modulo 2^32 before it is widened into the 64-bit
// numerator.
VPPTimeStamp MakeTimeStamp(uint32_t frameIndex, int32_t rate, int32_t scale) {
  VPPTimeStamp stamp;
  stamp.numerator = static_cast<uint32_t>(frameIndex * static_cast<uint32_t>(scale));  // a 32-bit product
  stamp.rate = static_cast<uint32_t>(rate);
  return stamp;
}

}  // namespace

CHLXMP4FrameMetadata::CHLXMP4FrameMetadata(uint32_t frameIndex_, int32_t rate, int32_t scale, int64_t creationTime_,
                                           int32_t zoneMinutes_, const uint8_t sample_[4])
    : timeStamp_(MakeTimeStamp(frameIndex_, rate, scale)),
      frameIndex(frameIndex_),
      creationTime(creationTime_),
      zoneMinutes(zoneMinutes_) {
  // The array parameter is really a pointer, so the caller must supply four readable bytes; they
  // are copied and need not stay alive.
  std::memcpy(sample, sample_, 4);
}

CVPPKRXFrameMetadataImple::CVPPKRXFrameMetadataImple(uint32_t frameIndex_, int32_t rate, int32_t scale,
                                                     std::vector<uint8_t> record_, const uint8_t sample_[4])
    : timeStamp_(MakeTimeStamp(frameIndex_, rate, scale)), frameIndex(frameIndex_), record(std::move(record_)) {
  std::memcpy(sample, sample_, 4);
}


// ---- texts ----

std::string WideToAscii(const char16_t* text) {
  std::string out;
  if (text == nullptr) return out;
  try {
    for (const char16_t* p = text; *p != 0; ++p) {
      const char16_t c = *p;
      // A surrogate pair is one character and one question mark.
      if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) ++p;
      // An unpaired surrogate also ends here as one question mark. Looking at p[1] above stays
      // inside the text, as *p is not the terminator.
      out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
  } catch (...) {
    // Running out of memory gives an empty text, never a shortened one.
    out.clear();
  }
  return out;
}

// The zone is added to the time first and then named in the suffix: 0 seconds with zone 330 gives
// "1970:01:01:05:30:00+0530", and with zone -480 gives "1969:12:31:16:00:00-08".
std::optional<std::string> FormatDateTimeText(int64_t seconds, int32_t zoneMinutes) {
  const int64_t shifted = seconds + int64_t{zoneMinutes} * 60;
  const time_t t = static_cast<time_t>(shifted);
  struct tm parts {};
  if (gmtime_r(&t, &parts) == nullptr) return std::nullopt;
  const auto year = static_cast<unsigned short>(parts.tm_year + 1900);
  // The text holds the year as an unsigned short, so a year outside 0 to 65535 is refused here
  // before the narrowed value is used.
  if (parts.tm_year + 1900 < 0 || parts.tm_year + 1900 > 0xFFFF) return std::nullopt;
  char suffix[8] = "Z";
  if (zoneMinutes != 0) {
    // Widening before the negation keeps the lowest int32_t value from overflowing.
    const int64_t magnitude = zoneMinutes < 0 ? -int64_t{zoneMinutes} : zoneMinutes;
    const char sign = zoneMinutes > 0 ? '+' : '-';
    const int hours = static_cast<int>(magnitude / 60);
    const int minutes = static_cast<int>(magnitude % 60);
    const bool ok = minutes != 0 ? hlx::text::FormatBounded(suffix, sizeof suffix, "%c%02d%02d", sign, hours, minutes)
                                 : hlx::text::FormatBounded(suffix, sizeof suffix, "%c%02d", sign, hours);
    if (!ok) return std::nullopt;
  }
  char text[128];
  if (!hlx::text::FormatBounded(text, sizeof text, "%04hu:%02hu:%02hu:%02hu:%02hu:%02hu%s", year,
                                static_cast<unsigned short>(parts.tm_mon + 1), static_cast<unsigned short>(parts.tm_mday),
                                static_cast<unsigned short>(parts.tm_hour), static_cast<unsigned short>(parts.tm_min),
                                static_cast<unsigned short>(parts.tm_sec), suffix))
    return std::nullopt;
  return std::string(text);
}

std::shared_ptr<VPP::CKrxXsdDateAndTime> KrxDateAndTimeFromRecord(const std::vector<uint8_t>& record) {
  // Offsets in the record: 12 zone byte (bit 6 west, bits 5-0 minutes, 63
  // none), 13 zone hours (255 none), 14 year (u16 LE), 16 month, 17 day,
  // 18 hour, 19 minute, 20 second.
  if (record.size() < 21) return nullptr;
  std::shared_ptr<VPP::CKrxXsdDateAndTime> date;
  try {
    date = std::make_shared<VPP::CKrxXsdDateAndTime>();
  } catch (...) {
    return nullptr;
  }
  const uint8_t zone = record[12];
  // The date and time fields are taken as they stand in the record, with no range check. Year
  // bytes E8 07 read as 0x07E8, which is 2024.
  date->year = hlx::bytes::LoadLE16(record.data() + 14);
  date->month = record[16];
  date->day = record[17];
  date->hour = record[18];
  date->minute = record[19];
  date->second = record[20];
  // West is stored as 255 and everything else as 1, including a record with no zone. Zone byte
  // 0x5E has bit 6 set and 0x1E below it, so it gives sign 255 and 30 minutes.
  date->zoneSign = (zone & 0x40) != 0 ? 255 : 1;
  date->zoneHours = record[13] == 255 ? 0 : record[13];
  // The "none" markers for hours and minutes both become 0, so a missing zone cannot be told from
  // a zero offset afterwards.
  date->zoneMinutes = (zone & 0x3F) == 63 ? 0 : (zone & 0x3F);
  date->utc = 0;
  return date;
}

// ---- generator ----

std::unique_ptr<CHLXDPXFileDataGeneratorImpl> CHLXDPXFileDataGeneratorImpl::Create(
    const char* creator, const char16_t* sourceFileName, const char* serial, int32_t rate, int32_t scale,
    int32_t timecodeRate, int32_t timecodeScale, int32_t dropFrame, int32_t timecodeBase,
    const uint8_t firstSample[4], int32_t frameCount, int32_t bitDepth) {
  // The constructor is private, so make_unique cannot reach it; the nothrow form turns a lack of
  // memory into null.
  std::unique_ptr<CHLXDPXFileDataGeneratorImpl> g(new (std::nothrow) CHLXDPXFileDataGeneratorImpl());
  if (!g) return nullptr;
  try {
    g->creator_ = creator != nullptr ? creator : "";
    g->sourceFileName_ = sourceFileName != nullptr ? sourceFileName : u"";
    g->serial_ = serial != nullptr ? serial : "";
  } catch (...) {
    return nullptr;
  }
  g->rate_ = rate;
  g->scale_ = scale;
  g->timecodeRate_ = timecodeRate;
  g->timecodeScale_ = timecodeScale;
  g->dropFrame_ = dropFrame;
  g->timecodeBase_ = timecodeBase;
  std::memcpy(g->firstSample_, firstSample, 4);
  g->frameCount_ = frameCount;
  g->bitDepth_ = bitDepth;

  // Frame-rate code: frames per second, 0x4000 progressive, 0x8000 for the
  // 1000/1001 rates.
  uint16_t fps = 0;
  // Only these exact rates get a code; another rate leaves it 0. For example, 24000 with scale
  // 1001 gives 24 | 0x4000 | 0x8000 = 0xC018, and 30000 with scale 1000 gives 0x401E.
  switch (rate) {
    case 24000: fps = 24; break;
    case 25000: fps = 25; break;
    case 30000: fps = 30; break;
    case 50000: fps = 50; break;
    case 60000: fps = 60; break;
    case 100000: fps = 100; break;
    case 120000: fps = 120; break;
    default: break;
  }
  if (fps != 0) g->frameRateCode_ = static_cast<uint16_t>(fps | 0x4000 | (scale == 1001 ? 0x8000 : 0));

  std::vector<uint8_t> first;
  try {
    first.assign(firstSample, firstSample + 4);
  } catch (...) {
    return nullptr;
  }
  g->converter_ = CTimecodeConverter::Create(first, timecodeRate, timecodeScale, dropFrame, timecodeBase);
  // No generator leaves Create without a converter, and FillCommonProperty relies on that when it
  // calls it unchecked.
  if (!g->converter_) return nullptr;
  return g;
}

bool CHLXDPXFileDataGeneratorImpl::FillCommonProperty(PNXDPXExportFrameProperty& p, const CVPPRGBData& pixels,
                                                      const std::string& asciiName, uint32_t framePosition,
                                                      uint32_t frameIndex, const uint8_t sample[4]) const {
  p.width = static_cast<int32_t>(pixels.Width());
  p.height = static_cast<int32_t>(pixels.Height());
  p.bitDepth = static_cast<int32_t>(pixels.BitDepth());
  p.elementLayout = 2;
  p.imageFileName = VPP::CUString::Create(asciiName.c_str());
  p.creator = VPP::CUString::Create(creator_.c_str());
  p.sourceImageFileName = VPP::CUString::Create(WideToAscii(sourceFileName_.c_str()).c_str());
  p.inputDeviceSerialNumber = VPP::CUString::Create(serial_.c_str());
  p.pixelAspectHorizontal = 1;
  p.pixelAspectVertical = 1;
  p.framePosition = static_cast<int32_t>(framePosition);
  p.sequenceLength = frameCount_;
  p.shutterAngleBits = 0xFFFFFFFF;
  try {
    // The rate is rebuilt from the code, not from rate_ and scale_: 0xC018 gives 24000/1001 and
    // 0x4018 gives 24/1. The low byte is enough, as the highest rate is 120. A code of 0 gives
    // 0/1.
    const bool ntsc = (frameRateCode_ & 0x8000) != 0;
    p.frameRate = std::make_shared<VPP::CKrxRational>(ntsc ? (frameRateCode_ & 0xFF) * 1000 : (frameRateCode_ & 0xFF),
                                                      ntsc ? 1001u : 1u);
    p.extra = VPP::CUMutableArray::Create();
  } catch (...) {
    return false;
  }
  // A frame whose timecode cannot be converted fails as a whole; the caller then drops the
  // property set.
  p.timecode = converter_->Convert(frameIndex, sample, 4);
  return p.timecode != nullptr;
}

std::optional<std::string> CHLXDPXFileDataGeneratorImpl::MakeFrameDateTimeText(
    const CHLXMP4FrameMetadata& metadata) const {
  // This keeps out a division by zero, and negative values that would turn huge in the unsigned
  // casts below. Frame 100 at 24000/1001 gives 100100 / 24000, so 4 seconds are added to the
  // creation time.
  if (rate_ <= 0 || scale_ <= 0) return std::nullopt;
  // Whole seconds since the clip's start, rounded down.
  const int64_t elapsed = static_cast<int64_t>(uint64_t{metadata.frameIndex} * static_cast<uint64_t>(scale_) /
                                               static_cast<uint64_t>(rate_));
  return FormatDateTimeText(metadata.creationTime + elapsed, metadata.zoneMinutes);
}

std::shared_ptr<PNXDPXExportFrameProperty> CHLXDPXFileDataGeneratorImpl::MakeMP4FrameProperty(
    const CVPPRGBData& pixels, const CHLXMP4FrameMetadata& metadata, const std::string& asciiName,
    uint32_t framePosition) const {
  std::shared_ptr<PNXDPXExportFrameProperty> p;
  try {
    p = std::make_shared<PNXDPXExportFrameProperty>();
  } catch (...) {
    return nullptr;
  }
  if (!FillCommonProperty(*p, pixels, asciiName, framePosition, metadata.frameIndex, metadata.sample)) return nullptr;
  // A creation time of -1 means there is no date, and both date fields are left unset. A time that
  // cannot be formatted has the same effect, and the frame is still exported.
  if (metadata.creationTime != -1) {
    const std::optional<std::string> text = MakeFrameDateTimeText(metadata);
    if (text) {
      p->creationDateTimeText = VPP::CUString::Create(text->c_str());
      p->sourceDateTimeText = p->creationDateTimeText;
    }
  }
  return p;
}

std::shared_ptr<PNXDPXExportFrameProperty> CHLXDPXFileDataGeneratorImpl::MakeKRXFrameProperty(
    const CVPPRGBData& pixels, const CVPPKRXFrameMetadataImple& metadata, const std::string& asciiName,
    uint32_t framePosition) const {
  std::shared_ptr<PNXDPXExportFrameProperty> p;
  try {
    p = std::make_shared<PNXDPXExportFrameProperty>();
  } catch (...) {
    return nullptr;
  }
  if (!FillCommonProperty(*p, pixels, asciiName, framePosition, metadata.frameIndex, metadata.sample)) return nullptr;
  // A record too short for the date leaves both date fields zero.
  if (std::shared_ptr<VPP::CKrxXsdDateAndTime> date = KrxDateAndTimeFromRecord(metadata.record)) {
    // The record's own date is used directly, with no elapsed time added as on the MP4 path.
    p->creationDateTimeText = date->ToText();
    p->sourceDateTimeText = p->creationDateTimeText;
  }
  return p;
}

std::unique_ptr<CVPPFrameFileDataImpl> CHLXDPXFileDataGeneratorImpl::BuildDPXFileStream(
    const CVPPRGBData& pixels, const std::shared_ptr<PNXDPXExportFrameProperty>& property, VPPTimeStamp stamp) {
  // Room for the headers and every row at once, so the stream never grows.
  const uint64_t capacity = CVPPDPXExporter::kImageOffset + pixels.DataSize();
  // Each frame reserves the same member block again, so the bytes of an earlier result must be
  // consumed before this point is reached.
  uint8_t* block = fileBlock_.Reserve(capacity);
  std::shared_ptr<VPP::CUMemoryStream> stream = VPP::CUMemoryStream::CreateOver(block, capacity);
  if (!stream) return nullptr;
  std::shared_ptr<CVPPDPXExporter> writer;
  try {
    writer = std::make_shared<CVPPDPXExporter>();
  } catch (...) {
    return nullptr;
  }
  writer->SetPropertySet(property);
  writer->SetOutputStream(stream);
  const int result = writer->Export(pixels.Pixels(), pixels.RowBytes());
  // The writer is closed before the result is tested, so this happens after a failed export too.
  writer->Close();
  if (result != 0) return nullptr;
  // The result shares ownership of the stream, which keeps the stream object alive after the
  // writer is gone.
  return std::unique_ptr<CVPPFrameFileDataImpl>(new (std::nothrow) CVPPFrameFileDataImpl(stamp, std::move(stream)));
}

std::unique_ptr<CVPPFrameFileDataImpl> CHLXDPXFileDataGeneratorImpl::CreateFrameFileData(
    const CVPPRGBData* pixels, const CVPPFrameMetadata* metadata, const char16_t* fileName, uint32_t framePosition) {
  if (const auto* mp4 = dynamic_cast<const CHLXMP4FrameMetadata*>(metadata))
    return CreateMP4FrameFileData(pixels, mp4, fileName, framePosition);
  if (const auto* krx = dynamic_cast<const CVPPKRXFrameMetadataImple*>(metadata))
    return CreateKRXFrameFileData(pixels, krx, fileName, framePosition);
  // Null metadata also ends here, as dynamic_cast of a null pointer gives null.
  return nullptr;
}

std::unique_ptr<CVPPFrameFileDataImpl> CHLXDPXFileDataGeneratorImpl::CreateMP4FrameFileData(
    const CVPPRGBData* pixels, const CHLXMP4FrameMetadata* metadata, const char16_t* fileName,
    uint32_t framePosition) {
  // This method can be called directly, so it checks metadata again even though the dispatcher
  // passes a non-null one. A null fileName is allowed and becomes an empty name.
  if (pixels == nullptr || metadata == nullptr || pixels->Pixels() == nullptr) return nullptr;
  std::shared_ptr<PNXDPXExportFrameProperty> property =
      MakeMP4FrameProperty(*pixels, *metadata, WideToAscii(fileName), framePosition);
  if (!property) return nullptr;
  return BuildDPXFileStream(*pixels, property, metadata->TimeStamp());
}

std::unique_ptr<CVPPFrameFileDataImpl> CHLXDPXFileDataGeneratorImpl::CreateKRXFrameFileData(
    const CVPPRGBData* pixels, const CVPPKRXFrameMetadataImple* metadata, const char16_t* fileName,
    uint32_t framePosition) {
  if (pixels == nullptr || metadata == nullptr || pixels->Pixels() == nullptr) return nullptr;
  std::shared_ptr<PNXDPXExportFrameProperty> property =
      MakeKRXFrameProperty(*pixels, *metadata, WideToAscii(fileName), framePosition);
  if (!property) return nullptr;
  // The stamp was computed when the metadata was built and is carried over unchanged to the file
  // data.
  return BuildDPXFileStream(*pixels, property, metadata->TimeStamp());
}
