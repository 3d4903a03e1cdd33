/*
 * Turns RGB48 frames into complete DPX files, one file per call. Open checks the parameters
 * against the clip and builds the generator and image info; until it has succeeded, frame writes
 * are refused. The four write calls differ in how the pixels are described and where the frame's
 * metadata comes from, and all end in WriteImage. That checks the image, settles time code and
 * metadata, lets MakePixelData shape the rows and gives the generated bytes to WriteWholeFile. The
 * pixel block is reused, so one frame's pixel data must be finished with before the next frame
 * begins.
 */
#include "libs/dpx/HLXDPXExporterImpl.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/dpx/PackRGB48.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/mp4mux/media/HLXMemoryObject.h"
#include "platform/fs/AtomicReplace.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/text/Text.h"

namespace {

constexpr std::size_t kSourceNameLength = 260;
constexpr std::size_t kPartLimit = 255;     // a name or an extension
constexpr std::size_t kJoinedLimit = 259;   // both together
constexpr uint32_t kRecordTypeFrame = 1;    // raw-movie record with the frame's date
constexpr uint64_t kMaxPiece = 0x7FFFFFFF;  // largest piece one write call is given
constexpr uint64_t kRGB48PixelBytes = 6;

// Each accepted rate is a whole multiple of 1000, and the largest gives 120, so Open can derive an
// 8-bit time-code base from it by plain division.
bool IsKnownRate(int32_t rate) {
  switch (rate) {
    case 24000:
    case 25000:
    case 30000:
    case 50000:
    case 60000:
    case 100000:
    case 120000: return true;
    default: return false;
  }
}

bool IsPlainOrDoubledLayout(int32_t layout) { return (layout >= 1 && layout <= 6) || (layout >= 100 && layout <= 105); }

// The source may fill its whole array without a terminator, so at most N - 1 characters are read.
// The tail is zeroed so that no leftover caller bytes stay behind the text.
template <std::size_t N>
void CopyNarrow(char (&to)[N], const char (&from)[N]) {
  std::size_t n = 0;
  while (n < N - 1 && from[n] != '\0') ++n;
  std::memcpy(to, from, n);
  std::memset(to + n, 0, N - n);
}

template <std::size_t N>
void CopyWide(char16_t (&to)[N], const char16_t (&from)[N]) {
  const std::size_t n = hlx::text::LengthBounded(from, N - 1);
  std::memcpy(to, from, n * sizeof(char16_t));
  std::memset(to + n, 0, (N - n) * sizeof(char16_t));
}

// The caller's block with every text cut to its field and terminated.
HLXDPXExporter::Param CopyParam(const HLXDPXExporter::Param& from) {
  HLXDPXExporter::Param to = from;
  CopyNarrow(to.szCreator, from.szCreator);
  CopyWide(to.wszSourceFileName, from.wszSourceFileName);
  CopyNarrow(to.szInputDeviceSerial, from.szInputDeviceSerial);
  CopyWide(to.wszOriginalMP4Filename, from.wszOriginalMP4Filename);
  return to;
}

// The clip's frame count, or false when it cannot be analysed or has no
// video stream. The manager is released on every path.
bool ReadSourceFrameCount(const char16_t* path, uint32_t& frameCount) {
  // The manager and its calls may throw, while the exporter reports failure as false, so
  // everything from creation to the last read sits inside the try. frameCount is written only on
  // success.
  std::unique_ptr<PNXInformationManager> manager;
  try {
    manager.reset(PNXInformationManagerDLL::CreateManager(path));
    if (!manager || !manager->Analyze()) return false;
    BasicVideoInfo video;
    manager->GetBasicVideoInfo(video);
    if (!video.HasStream()) return false;
    frameCount = video.sampleCount;
  } catch (...) {
    return false;
  }
  return true;
}

// The first type-1 record of a raw-movie record list. The walk ends at a
// size below 8 or past the list.
bool FindFrameRecord(const uint8_t* bytes, std::size_t size, std::vector<uint8_t>& record) {
  if (bytes == nullptr) return false;
  std::size_t at = 0;
  // Since a record is never accepted past the end of the list, `at` cannot exceed size and the
  // unsigned subtraction cannot wrap. Fewer than 8 bytes left cannot hold a record's size and
  // type, so the walk stops there.
  while (size - at >= 8) {
    uint32_t recordSize = 0;
    uint32_t type = 0;
    // The record size counts its own 8-byte head. The fields are copied out because a record may
    // start at an unaligned address; they are read in the machine's byte order. With a 16-byte
    // record of another type followed by a 24-byte type-1 record, the second pass starts at 16 and
    // copies bytes 16 to 39, head included.
    std::memcpy(&recordSize, bytes + at, 4);
    std::memcpy(&type, bytes + at + 4, 4);
    // A size under 8 would let the walk stall or step into the middle of a head, and one beyond
    // the rest of the list would make the copy read outside it.
    if (recordSize < 8 || recordSize > size - at) return false;
    if (type == kRecordTypeFrame) {
      try {
        record.assign(bytes + at, bytes + at + recordSize);
      } catch (...) {
        return false;
      }
      return true;
    }
    at += recordSize;
  }
  return false;
}

}  // namespace

// ---- exported pieces ----

HLXDPXExporter::HLXDPXExporter() = default;
HLXDPXExporter::HLXDPXExporter(const HLXDPXExporter&) = default;
// The interface class has no data of its own, so assigning through it leaves the target's
// parameters and generator as they are.
HLXDPXExporter& HLXDPXExporter::operator=(const HLXDPXExporter&) { return *this; }
HLXDPXExporter::~HLXDPXExporter() = default;

// Gives null when there is no memory for the object; otherwise the caller owns it.
HLXDPXExporter* HLXDPXExporter::CreateExporter() { return new (std::nothrow) HLXDPXExporterImpl(); }

bool HLXDPXExporter::Param::InitOriginalMP4Filename(const char16_t* path) {
  if (path == nullptr) return false;
  // The bounded length keeps an overlong path from being scanned to its end. SplitFileName below
  // does look for the terminator without a bound, which is why it runs only after the path is
  // known to fit.
  const std::size_t length = hlx::text::LengthBounded(path, kSourceNameLength);
  const bool fits = hlx::text::CopyBounded(wszOriginalMP4Filename, kSourceNameLength, std::u16string_view(path, length));
  if (!fits) return false;
  std::u16string name;
  try {
    if (!SplitFileName(path, name)) return false;
  } catch (...) {
    return false;
  }
  return hlx::text::CopyBounded(wszSourceFileName, kSourceNameLength, name);
}

// The bytes stay in big-endian order as given. They matter only together with a nonzero
// byTimecodeBase, because Open clears them when the base is 0.
bool HLXDPXExporter::Param::InitFirstTimecodeSampleData(const void* data, uint64_t size) {
  if (data == nullptr && size == 0) return true;
  if (data == nullptr || size != 4) return false;
  std::memcpy(abyFirstTimecodeSample, data, 4);
  return true;
}

// ---- helpers ----

bool SplitFileName(const char16_t* path, std::u16string& nameAndExtension) {
  if (path == nullptr) return false;
  std::u16string_view whole(path, hlx::text::Length(path));
  const std::size_t slash = whole.rfind(u'/');
  const std::u16string_view file = slash == std::u16string_view::npos ? whole : whole.substr(slash + 1);
  if (file.empty()) return false;
  // The last dot divides the parts and belongs to the extension: "a.b.dpx" is measured as "a.b"
  // (3) and ".dpx" (4). Without a dot the whole component is the name. The output is assigned only
  // after the limits hold, and that assignment can throw, so callers wrap this function in a try.
  const std::size_t dot = file.rfind(u'.');
  const std::size_t nameLength = dot == std::u16string_view::npos ? file.size() : dot;
  const std::size_t extensionLength = file.size() - nameLength;
  if (nameLength > kPartLimit || extensionLength > kPartLimit || file.size() > kJoinedLimit) return false;
  nameAndExtension.assign(file);
  return true;
}

// The frame is written under a hidden temporary name beside its own and
// renamed only once complete, so a failed or killed export never leaves a
// short frame under a frame's name. The export syncs its folder once at the
// end rather than every frame.
bool WriteWholeFile(const std::string& path, const uint8_t* bytes, uint64_t length) {
  static const mode_t mode = hlx::fs::OrdinaryFileMode();
  std::string temporary;
  hlx::fs::UniqueFd fd(hlx::fs::CreateTemporaryBeside(path, temporary));
  if (fd.get() < 0) return false;
  bool ok = true;
  uint64_t done = 0;
  while (ok && done < length) {
    // Large files go out in several calls. If each call writes all it is given, a length of
    // 4294967295 takes pieces of 2147483647, 2147483647 and 1. A short write just advances `done`
    // and the loop continues from there.
    const uint64_t piece = length - done < kMaxPiece ? length - done : kMaxPiece;
    const ssize_t n = hlx::fs::WriteSome(fd.get(), bytes + done, static_cast<std::size_t>(piece));
    // An interrupted call wrote nothing, so the same piece is tried again with `done` unchanged.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The error is saved first because the calls that follow may change errno. A write that
      // returns 0 sets no errno and would loop forever if retried, so it is treated as a full
      // disk.
      const int error = n < 0 ? errno : ENOSPC;
      hlx::fs::NoteWriteFailure(fd.get(), error);
      DebugPrint("FileStream _write errno(%d).\n", error);
      ok = false;
      break;
    }
    done += static_cast<uint64_t>(n);
  }
  // The mode is set while the file still has its temporary name, so the final name never appears
  // with other permissions.
  if (::fchmod(fd.get(), mode) != 0) ok = false;
  // Closing can report a delayed write error, so its result must be known before the rename makes
  // the file visible. Rename replaces an existing target in one step; after any failure the
  // temporary file is removed and an older target stays untouched.
  if (!fd.Close()) ok = false;
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

// ---- the exporter ----

HLXDPXExporterImpl::HLXDPXExporterImpl() = default;
HLXDPXExporterImpl::~HLXDPXExporterImpl() = default;

bool HLXDPXExporterImpl::Open(const Param& given) {
  // All checks and the clip analysis work on this private copy, whose texts are sure to be
  // terminated even if the caller's arrays were not.
  const Param p = CopyParam(given);
  if (p.nWidth <= 0 || p.nHeight <= 0) return false;
  if (!IsKnownRate(p.nRate) || (p.nScale != 1000 && p.nScale != 1001)) return false;
  // A count of 0 means the whole clip, which makes sense only from frame 0; a later start must
  // name its count.
  if (p.nStartFrame != 0 && p.nFrameCount == 0) return false;
  if (p.nStartFrame < 0 || p.nFrameCount < 0) return false;

  uint32_t sourceFrames = 0;
  if (!ReadSourceFrameCount(p.wszOriginalMP4Filename, sourceFrames)) return false;

  // The 64-bit copies keep start + count from overflowing. For a clip of 100 frames, start 90 with
  // count 10 ends at frame 99 and passes, while count 11 is refused.
  const int64_t start = p.nStartFrame;
  const int64_t count = p.nFrameCount;
  const int64_t frames = sourceFrames;
  const bool whole = start == 0 && count == 0;
  if (!whole && !(start < frames && start + count - 1 < frames)) return false;
  // The clip's count is unsigned, and below it becomes the signed nFrameCount, so it must fit
  // first.
  if (whole && frames > INT32_MAX) return false;
  if (p.nBitDepth != 10 && p.nBitDepth != 16) return false;

  Param kept = p;
  if (kept.nFrameCount == 0) kept.nFrameCount = static_cast<int32_t>(sourceFrames);
  if (kept.byTimecodeBase == 0) {
    // No time-code track: count from zero, drop-frame at the NTSC 30 and 60 rates.
    std::memset(kept.abyFirstTimecodeSample, 0, 4);
    kept.nDropFrame = (kept.nRate == 30000 || kept.nRate == 60000) && kept.nScale == 1001 ? 1 : 0;
    // 24000 gives 24 and 120000 gives 120. The scale plays no part here: 30000/1001 also counts 30
    // frames per second, and the drop-frame flag set above makes up for the difference.
    kept.byTimecodeBase = static_cast<uint8_t>(kept.nRate / 1000);
  }
  // Only the lowest bit counts as the flag, so 3 becomes 1 and 2 becomes 0.
  kept.nDropFrame &= 1;

  std::unique_ptr<CHLXDPXFileDataGeneratorImpl> generator = CHLXDPXFileDataGeneratorImpl::Create(
      kept.szCreator, kept.wszSourceFileName, kept.szInputDeviceSerial, kept.nRate, kept.nScale, kept.nRate,
      kept.nScale, kept.nDropFrame, kept.byTimecodeBase, kept.abyFirstTimecodeSample, kept.nFrameCount,
      kept.nBitDepth);
  if (!generator) return false;
  std::unique_ptr<CVPPImageInfo> info(
      new (std::nothrow) CVPPImageInfo(static_cast<uint16_t>(kept.nBitDepth), CVPPImageInfo::kPixelKindRGB));
  if (!info) return false;

  // Everything is in place: only now is the previous state replaced.
  param_ = kept;
  // The steps that can fail lie above and worked on locals, so a refused second Open leaves the
  // exporter usable with its earlier settings.
  generator_ = std::move(generator);
  imageInfo_ = std::move(info);
  return true;
}

// A 1920x1080 view gives 3840x1080 side by side and 1920x2160 stacked. The factors are applied in
// 64 bits, and callers take lines of 0 as the sign of a refused layout or size.
void HLXDPXExporterImpl::FrameGeometry(uint64_t& width, uint64_t& lines) const {
  width = lines = 0;
  if (!IsPlainOrDoubledLayout(param_.nLayout) || param_.nWidth <= 0 || param_.nHeight <= 0) return;
  width = static_cast<uint64_t>(param_.nWidth) * (param_.nLayout == eStereoscopicImage_SideBySide ? 2 : 1);
  lines = static_cast<uint64_t>(param_.nHeight) * (param_.nLayout == eStereoscopicImage_TopBottom ? 2 : 1);
}

bool HLXDPXExporterImpl::WriteKRXFrameBuffer(const void* buffer, std::size_t rowBytes, std::size_t size,
                                             const void* timecode, std::size_t timecodeSize, const void* records,
                                             std::size_t recordsSize, uint32_t frameIndex, uint32_t frameNumber,
                                             const char16_t* path) {
  uint64_t width = 0;
  uint64_t lines = 0;
  FrameGeometry(width, lines);
  // The division test comes before the product so that lines * rowBytes cannot wrap and match a
  // small size by accident. Testing lines first also keeps the division from dividing by zero.
  if (lines == 0 || rowBytes == 0 || rowBytes > UINT64_MAX / lines || size != lines * rowBytes) return false;
  Records list{true, static_cast<const uint8_t*>(records), recordsSize};
  return WriteBufferAsImage(buffer, size, rowBytes, timecode, timecodeSize, list, frameIndex, frameNumber, path);
}

bool HLXDPXExporterImpl::WriteMP4FrameBuffer(const void* buffer, std::size_t size, const void* timecode,
                                             std::size_t timecodeSize, uint32_t frameIndex, uint32_t frameNumber,
                                             const char16_t* path) {
  uint64_t width = 0;
  uint64_t lines = 0;
  FrameGeometry(width, lines);
  // No row length is given here, so it is derived: 24883200 bytes over 2160 lines make a stride of
  // 11520. A size that does not divide evenly is refused.
  if (lines == 0 || size == 0 || size % lines != 0) return false;
  return WriteBufferAsImage(buffer, size, size / lines, timecode, timecodeSize, Records{}, frameIndex, frameNumber,
                            path);
}

bool HLXDPXExporterImpl::WriteBufferAsImage(const void* buffer, std::size_t size, std::size_t stride,
                                            const void* timecode, std::size_t timecodeSize, const Records& records,
                                            uint32_t frameIndex, uint32_t frameNumber, const char16_t* path) {
  if (buffer == nullptr) return false;
  uint64_t width = 0;
  uint64_t lines = 0;
  FrameGeometry(width, lines);
  // A wrapper without allocator: the buffer stays the caller's.
  HLXImageObject_RGB48 image(nullptr, eMemoryType_Host, eImagePixelFormat_RGB48, width, lines, stride, size,
                             static_cast<EStereoscopicImageType>(param_.nLayout), const_cast<void*>(buffer));
  return WriteImage(&image, timecode, timecodeSize, records, frameIndex, frameNumber, path);
}

bool HLXDPXExporterImpl::WriteKRXFrame(const HLXImageObject_RGB48* image, const void* timecode,
                                       std::size_t timecodeSize, const void* records, std::size_t recordsSize,
                                       uint32_t frameIndex, uint32_t frameNumber, const char16_t* path) {
  Records list{true, static_cast<const uint8_t*>(records), recordsSize};
  return WriteImage(image, timecode, timecodeSize, list, frameIndex, frameNumber, path);
}

bool HLXDPXExporterImpl::WriteMP4Frame(const HLXImageObject_RGB48* image, const void* timecode,
                                       std::size_t timecodeSize, uint32_t frameIndex, uint32_t frameNumber,
                                       const char16_t* path) {
  return WriteImage(image, timecode, timecodeSize, Records{}, frameIndex, frameNumber, path);
}

// The result refers to the caller's pixels or to pixelBlock_ rather than owning them, so it must
// be gone before the next Reserve or the end of the frame call. WriteImage has already bounded the
// width, so the 32-bit row lengths here cannot overflow.
std::unique_ptr<CVPPRGBDataImpl> HLXDPXExporterImpl::MakePixelData(const HLXImageObject& image) {
  const auto width = static_cast<uint32_t>(image.width);
  const auto height = static_cast<uint32_t>(image.height);
  const auto* source = static_cast<const uint8_t*>(image.GetBuffer());
  int error = 0;
  if (param_.nBitDepth == 16) {
    // Rows go out at their pixel length whatever the caller's stride; rows
    // already of that length are read in place (the frame is not kept).
    const uint32_t rowBytes = width * 6;
    if (image.stride == rowBytes)
      return CVPPRGBDataImpl::Wrap(width, height, rowBytes, imageInfo_.get(), source, &error);
    uint8_t* rows = pixelBlock_.Reserve(uint64_t{rowBytes} * height);
    if (rows == nullptr) return nullptr;
    for (uint32_t y = 0; y < height; ++y) std::memcpy(rows + uint64_t{y} * rowBytes, source + y * image.stride, rowBytes);
    return CVPPRGBDataImpl::Wrap(width, height, rowBytes, imageInfo_.get(), rows, &error);
  }
  // Open admits only 10 and 16 bits, so this is the 10-bit case, with one 4-byte word per pixel: a
  // 1920-pixel row shrinks from 11520 to 7680 bytes. The size is computed in 64 bits.
  uint8_t* packed = pixelBlock_.Reserve(uint64_t{width} * 4 * height);
  if (packed == nullptr) return nullptr;
  PackRGB48To10Bit(source, image.stride, width, height, packed);
  return CVPPRGBDataImpl::Wrap(width, height, width * 4, imageInfo_.get(), packed, &error);
}

bool HLXDPXExporterImpl::WriteImage(const HLXImageObject* image, const void* timecode, std::size_t timecodeSize,
                                    const Records& records, uint32_t frameIndex, uint32_t frameNumber,
                                    const char16_t* path) {
  if (!generator_ || !imageInfo_ || image == nullptr || path == nullptr) return false;
  // The image must have the very layout given to Open, since the parameters kept there describe
  // every frame.
  if (static_cast<int64_t>(image->layout) != param_.nLayout) return false;
  if (image->GetBuffer() == nullptr || image->width == 0 || image->height == 0) return false;
  // The rows must hold their pixels and the buffer every row: the packer and
  // the copy read exactly stride x lines.
  const uint64_t rowBytes = image->width * kRGB48PixelBytes;
  // These limits make the narrowing to 32 bits in MakePixelData lossless. They also reject a width
  // whose row length would have wrapped just above, before that length is used.
  if (image->width > UINT32_MAX / kRGB48PixelBytes || image->height > INT32_MAX) return false;
  if (image->stride < rowBytes || image->stride > UINT64_MAX / image->height ||
      image->GetSize() < image->stride * image->height)
    return false;
  // The file's size field is 32 bits.
  const uint64_t outRow = param_.nBitDepth == 16 ? rowBytes : image->width * 4;
  if (outRow * image->height > UINT32_MAX - CVPPDPXExporter::kImageOffset) return false;

  // The header counts frames within the export: clip frame nStartFrame is 1.
  const int64_t position = int64_t{frameNumber} - param_.nStartFrame;
  if (position < 1 || position > param_.nFrameCount) return false;

  uint8_t sample[4];
  if (timecode != nullptr && timecodeSize == 4) {
    std::memcpy(sample, timecode, 4);
  } else if (timecode == nullptr && timecodeSize == 0) {
    // The position check has already ruled out frame number 0, so this cannot wrap. Frame number
    // 259 gives count 258, stored high byte first as 00 00 01 02.
    const uint32_t count = frameNumber - 1;
    sample[0] = static_cast<uint8_t>(count >> 24);
    sample[1] = static_cast<uint8_t>(count >> 16);
    sample[2] = static_cast<uint8_t>(count >> 8);
    sample[3] = static_cast<uint8_t>(count);
  } else {
    return false;
  }

  std::unique_ptr<CVPPFrameMetadata> metadata;
  // The flag, not the pointer, selects the kind of metadata: a raw frame without a usable type-1
  // record fails instead of falling back to the clip's creation time.
  if (records.raw) {
    std::vector<uint8_t> record;
    if (!FindFrameRecord(records.bytes, records.size, record)) return false;
    metadata.reset(new (std::nothrow) CVPPKRXFrameMetadataImple(frameIndex, param_.nRate, param_.nScale,
                                                                std::move(record), sample));
  } else {
    metadata.reset(new (std::nothrow) CHLXMP4FrameMetadata(frameIndex, param_.nRate, param_.nScale,
                                                           param_.tCreationTime, param_.nTimeZoneMinutes, sample));
  }
  if (!metadata) return false;

  std::u16string fileName;
  std::string target;
  try {
    if (!SplitFileName(path, fileName)) return false;
    target = hlx::text::Utf16ToUtf8(path);
  } catch (...) {
    return false;
  }

  std::unique_ptr<CVPPRGBDataImpl> pixels = MakePixelData(*image);
  if (!pixels) return false;
  std::unique_ptr<CVPPFrameFileDataImpl> file =
      generator_->CreateFrameFileData(pixels.get(), metadata.get(), fileName.c_str(), static_cast<uint32_t>(position));
  // The wrapper is dropped once the file has been built, while pixelBlock_ stays for the next
  // frame. `file` has to live until the write below is over.
  pixels.reset();
  if (!file) return false;
  uint64_t length = 0;
  const uint8_t* bytes = file->Bytes(&length);
  return WriteWholeFile(target, bytes, length);
}
