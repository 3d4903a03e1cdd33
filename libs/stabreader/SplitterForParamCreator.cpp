/*
 * Opens a movie with the container parser, keeps the information manager's records, and reads
 * samples by index through a video reader and an optional timed-metadata reader. open comes first,
 * because it creates streamInfo and, through readMediaInfo, fills the records from which
 * openStreams takes its stream indices; samples can be read only after openStreams. Both kinds of
 * sample pass through readFrom, which holds the limits on index and size. ExtractFrameMetadata
 * stands apart from the splitter: it copies items of an already parsed metadata sample into the
 * caller's work record.
 */
#include "libs/stabreader/SplitterForParamCreator.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxDescriptor.h"
#include "libs/container/YbxVariant.h"
#include "libs/dlupscale/klv/TovinAcquisitionMetadataParser.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"

namespace {

// The maker's metadata box: uuid 85c0b687-820f-11e0-8111-f4ce462b6a48.
constexpr std::uint8_t kHeaderUuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                          0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};

// No sample of a movie is near this; a larger table entry is damage.
constexpr std::uint32_t kLargestSample = 1u << 30;

// The brand variant of an MP4 movie whose timed metadata is read.
constexpr std::int32_t kMakersOwnBrand = 2;

}  // namespace

// Defined here, like the destructor, because the header only forward-declares YbxMediaDataHandler
// and the unique_ptr members need the complete type.
SplitterForParamCreatorBase::SplitterForParamCreatorBase() = default;

// During destruction the virtual call reaches this class's closeStreams, not an override in a
// derived class.
SplitterForParamCreatorBase::~SplitterForParamCreatorBase() { closeStreams(); }

bool SplitterForParamCreatorBase::open(const std::u16string& path) {
  try {
    YbxLocationList locations;
    YbxLocation location;
    YbxCellSetText16(path.data(), true, static_cast<std::uint32_t>(path.size()), location.value.Cell());
    locations.Append(location);
    auto info = std::make_shared<VppStreamInfo>();
    if (!info->Open(locations)) return false;
    // The member is replaced only once the parser has opened the file, so it never holds a
    // half-opened object.
    streamInfo = std::move(info);
  } catch (const std::exception&) {
    streamInfo.reset();
    return false;
  }
  // The result is not passed on: open can return true although the analysis failed or a raw
  // movie's header blob was not found.
  readMediaInfo(path);
  return true;
}

bool SplitterForParamCreatorBase::readMediaInfo(const std::u16string& path) {
  std::unique_ptr<HLXInformationManager4> manager(HLXInformationManagerDLL::CreateManager4(path.c_str()));
  if (!manager || !manager->Analyze()) return false;
  manager->GetBasicCommonInfo(commonInfo);
  manager->GetBasicVideoInfo(videoInfo);
  manager->GetBasicTimedMetadataInfo(timedInfo);
  // The blob is read last, so a false result from here still leaves the three records filled.
  // Files of other kinds do not need the box.
  if (commonInfo.fileKind == kMediaFileKindKRX && !readHeaderBlob(headerBlob)) return false;
  return true;
}

bool SplitterForParamCreatorBase::readHeaderBlob(std::vector<std::uint8_t>& bytes) const {
  if (!streamInfo) return false;
  YbxVAR uuid;
  YbxCellSetBytes(kHeaderUuid, 1, 16, 0, uuid.Cell());
  YbxVAR box;
  if (!streamInfo->GetUuidBox(0, &box, kYbxSelectorUuid, uuid)) return false;
  const YbxValueCell* cell = box.Cell();
  // The cell's shape is tested before its bytes are used: only an array of one-byte elements with
  // a non-null pointer is copied. On any failure `bytes` stays as it was.
  if (cell->kind != kYbxKindBytes || cell->elementSize != 1 || cell->bytes == nullptr) return false;
  bytes.assign(cell->bytes, cell->bytes + cell->count);
  return true;
}

bool SplitterForParamCreatorBase::openStreams() {
  if (!streamInfo || !videoInfo.HasStream()) return false;
  std::unique_ptr<YbxMediaDataHandler> video(streamInfo->CreateMediaDataHandler(videoInfo.streamIndex, true));
  if (!video) return false;
  // The previous reader is given up only after the new one exists, so a failure above leaves it in
  // place.
  videoReader = std::move(video);
  videoMaxSample = videoReader->GetLargestRecordSize();
  videoTableValue = videoReader->GetTimeScale();
  const bool raw = commonInfo.fileKind == kMediaFileKindKRX;
  const bool makersMp4 = commonInfo.fileKind == kMediaFileKindMP4 && commonInfo.brandKind == kMakersOwnBrand;
  // The metadata stream is optional. If it is absent or its handler cannot be made, the call still
  // succeeds, and HasMetadataStream tells the caller whether metadata can be read.
  if ((raw || makersMp4) && timedInfo.HasStream()) {
    metaReader.reset(streamInfo->CreateMediaDataHandler(timedInfo.streamIndex, true));
    if (metaReader) {
      metaMaxSample = metaReader->GetLargestRecordSize();
      metaTableValue = metaReader->GetTimeScale();
    }
  }
  opened = true;
  return true;
}

// Releases only the two readers and may be repeated. streamInfo and the records stay, so
// openStreams can be called again without open.
bool SplitterForParamCreatorBase::closeStreams() {
  videoReader.reset();
  metaReader.reset();
  return true;
}

// `count` comes from the information manager's record, while the reader has its own sample count;
// an index must lie within both. Only the first limit sets `pastEnd`, which lets a caller tell the
// end of the stream from a failed read. `info` is written only on success.
bool SplitterForParamCreatorBase::readFrom(YbxMediaDataHandler* reader, std::uint32_t maxSample,
                                           std::uint64_t count, std::uint64_t index, SampleInfo& info,
                                           std::vector<std::uint8_t>& bytes, bool& pastEnd) {
  pastEnd = false;
  if (index >= count) {
    pastEnd = true;
    return false;
  }
  // A sample larger than the file itself is a damaged table, not a reason
  // to allocate.
  const std::uint64_t limit = commonInfo.fileSize != 0 ? std::min<std::uint64_t>(commonInfo.fileSize, kLargestSample)
                                                       : kLargestSample;
  // With a known file size of 5,000,000 bytes the limit is 5,000,000; with size 0 it is 1 << 30.
  // That ceiling also keeps the cast of maxSample to int32 below from overflowing. The null test
  // covers reads before openStreams or after closeStreams.
  if (reader == nullptr || maxSample == 0 || maxSample > limit) return false;
  if (index >= reader->GetSampleCount()) return false;
  try {
    // The buffer is made large enough for the largest sample and cut to the real length after the
    // read. A read that fails in between leaves it at full size, so its contents count only when
    // the result is true.
    bytes.assign(maxSample, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::uint32_t read = 0;
  if (!reader->ReadSamples(index, 1, bytes.data(), static_cast<std::int32_t>(maxSample), &read) || read > maxSample)
    return false;
  bytes.resize(read);
  info.index = index;
  info.presentTime = reader->GetSamplePresentTime(index);
  info.duration = reader->GetSampleDuration(index);
  info.timeScale = reader->GetTimeScale();
  return true;
}

bool SplitterForParamCreatorBase::readVideoSample(std::uint64_t index, SampleInfo& info,
                                                  std::vector<std::uint8_t>& bytes, bool& pastEnd) {
  return readFrom(videoReader.get(), videoMaxSample, videoInfo.sampleCount, index, info, bytes, pastEnd);
}

bool SplitterForParamCreatorBase::readMetadataSample(std::uint64_t index, SampleInfo& info,
                                                     std::vector<std::uint8_t>& bytes, bool& pastEnd) {
  // Set here as well, because the return without a metadata reader never reaches readFrom.
  pastEnd = false;
  if (!metaReader) return false;
  return readFrom(metaReader.get(), metaMaxSample, timedInfo.sampleCount, index, info, bytes, pastEnd);
}

// Both reads are always tried. Without a metadata stream a readable video sample therefore ends as
// a mismatch, and such movies need readVideoSample instead. When both reads fail, as they do past
// the end of both streams, `mismatch` stays false.
bool SplitterForParamCreatorBase::readSample(std::uint64_t index, SampleInfo& info, std::vector<std::uint8_t>& video,
                                             std::vector<std::uint8_t>& metadata, bool& mismatch) {
  mismatch = false;
  bool pastEnd = false;
  SampleInfo videoInfoOut, metaInfoOut;
  const bool haveVideo = readVideoSample(index, videoInfoOut, video, pastEnd);
  const bool haveMeta = readMetadataSample(index, metaInfoOut, metadata, pastEnd);
  if (haveVideo && haveMeta) {
    // The frame takes its time from the video sample; the metadata sample's own times are dropped.
    info = videoInfoOut;
    return true;
  }
  mismatch = haveVideo != haveMeta;
  return false;
}

// ---- per-frame acquisition metadata ----

namespace {

enum : std::int32_t { kKindBoolean = 2, kKindUInt8 = 5, kKindUInt8Array = 6, kKindRational = 15, kKindHalfArray = 18 };

enum class Take { Taken, Missing, Mismatch };

Take Lookup(QAM::TovinAcquisitionMetadataParser& parser, std::uint32_t set, std::uint16_t tag, QAM::QAMVAR& value) {
  return parser.GetValue(set, tag, value) ? Take::Taken : Take::Missing;
}

bool TakeHalves(const QAM::QAMVAR& value, std::uint16_t (&out)[63]) {
  const QAM::QAMValueRecord& r = value.Record();
  // The count must be exactly 63, because the copy takes the full 126 bytes of `out`.
  if (r.kind != kKindHalfArray || r.shortsB.size() != 63) return false;
  std::memcpy(out, r.shortsB.data(), sizeof out);
  return true;
}

// A boolean is reduced to 0 or 1, while an 8-bit integer keeps its value. Any other kind leaves
// `out` untouched.
bool TakeByte(const QAM::QAMVAR& value, std::uint8_t& out) {
  const QAM::QAMValueRecord& r = value.Record();
  if (r.kind == kKindBoolean) {
    out = r.scalar[0] != 0 ? 1 : 0;
    return true;
  }
  if (r.kind == kKindUInt8) {
    out = r.scalar[0];
    return true;
  }
  return false;
}

}  // namespace

// Flags are only ever set, never cleared, so each frame needs a fresh work record. A true result
// does not mean that all items were taken: the presence flags tell which groups are valid.
bool ExtractFrameMetadata(QAM::TovinAcquisitionMetadataParser& parser, FrameMetadataWork& work) {
  {
    QAM::QAMVAR value;
    if (Lookup(parser, 2, 0x8109, value) == Take::Missing) return false;
    const QAM::QAMValueRecord& r = value.Record();
    // An item of the wrong kind ends the whole extraction, so the five items after it are not
    // looked up either.
    if (r.kind != kKindRational) return true;
    // The rational's storage holds the numerator in its first four bytes and the denominator in
    // the next four.
    std::memcpy(&work.exposureTimeNumerator, r.scalar, 4);
    std::memcpy(&work.exposureTimeDenominator, r.scalar + 4, 4);
    work.hasExposure = true;
  }
  {
    QAM::QAMVAR value;
    if (Lookup(parser, 4, 0xE21E, value) == Take::Missing) return false;
    const QAM::QAMValueRecord& r = value.Record();
    if (r.kind != kKindUInt8Array || r.bytesB.size() != 3) return true;
    std::memcpy(work.motionSampleInfo, r.bytesB.data(), 3);
    work.hasMotionSampleInfo = true;
  }
  {
    QAM::QAMVAR value;
    if (Lookup(parser, 4, 0xE21F, value) == Take::Missing) return false;
    // TakeHalves checks before it copies, so a rejected item leaves the array and its flag
    // unchanged.
    if (!TakeHalves(value, work.gyroSamples)) return true;
    work.hasGyroSamples = true;
  }
  {
    QAM::QAMVAR value;
    // A missing item here returns false, yet the exposure, motion and gyro groups taken above
    // remain valid.
    if (Lookup(parser, 4, 0xE220, value) == Take::Missing) return false;
    if (!TakeHalves(value, work.extraSamples)) return true;
    work.hasExtraSamples = true;
  }
  {
    QAM::QAMVAR value;
    if (Lookup(parser, 4, 0xE222, value) == Take::Missing) return false;
    if (!TakeByte(value, work.itemE222)) return true;
    work.hasItemE222 = true;
  }
  {
    QAM::QAMVAR value;
    if (Lookup(parser, 4, 0xE20B, value) == Take::Missing) return false;
    if (!TakeByte(value, work.itemE20B)) return true;
    work.hasItemE20B = true;
  }
  // Reached only when all six groups were taken.
  return true;
}
