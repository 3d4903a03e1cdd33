/*
 * Opens a clip and offers its video, sound, time-code and timed-metadata tracks together with the
 * facts recorded about them. Two sources are combined: an information manager analyses the path
 * and fills the basic records, while the container parser walks the streams and gives a reader for
 * each track that is used. OpenClip and OpenPerStream hold these walks, and the Open methods pass
 * them a callback that makes either an MP4 or a raw video reader. Video reads begin with
 * SyncDistance, which supplies the timing and tells key frames; MP4 samples are then rewritten
 * with start codes, raw ones delivered as stored.
 */
#include "app/moviekit/VRMovieSourceReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxDescriptor.h"
#include "libs/container/YbxDescriptorFactory.h"
#include "libs/container/YbxMovieBox.h"
#include "libs/container/YbxMp4MediaDataHandler.h"
#include "libs/container/YbxMp4MediaStreamInfo.h"
#include "libs/container/YbxStreamInfoByKind.h"
#include "libs/container/bitstream/VppAVC1Entry.h"
#include "libs/container/bitstream/VppHEVCEntry.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/mediainfo/manager/VideoKinds.h"
#include "platform/bytes/ByteReader.h"

namespace {

// Packs the first character into the top byte, the order of a type field read big-endian: "avc1"
// gives 0x61766331. The inner casts to uint8_t keep a character above 0x7F from spreading its sign
// into the higher bytes.
constexpr std::uint32_t FourCC(const char (&code)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[3]));
}
constexpr std::uint32_t kAvc1 = FourCC("avc1");
constexpr std::uint32_t kHvc1 = FourCC("hvc1");
constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};
// Seconds from 1904-01-01 (the movie header's epoch) to 1970-01-01.
constexpr std::uint64_t kSeconds1904To1970 = 2082844800;

// Copies the bytes out of a value cell, so the result does not depend on the cell's lifetime. A
// cell of another kind or without data gives an empty vector, which callers treat as an absent
// value.
std::vector<std::uint8_t> BytesOf(const YbxVAR& value) {
  const YbxValueCell* cell = value.Cell();
  if (cell->kind != kYbxKindBytes || cell->bytes == nullptr) return {};
  const std::uint64_t size = static_cast<std::uint64_t>(cell->elementSize) * cell->count;
  return std::vector<std::uint8_t>(cell->bytes, cell->bytes + size);
}

void AppendUnit(std::vector<std::uint8_t>& prefix, const std::vector<std::uint8_t>& unit) {
  prefix.insert(prefix.end(), kStartCode, kStartCode + 4);
  prefix.insert(prefix.end(), unit.begin(), unit.end());
}

using hlx::bytes::LoadBE32;

}  // namespace

// Replaces each unit's length field with a four-byte start code. With lengthSize 2, the bytes 00
// 02 65 88 become 00 00 00 01 65 88, so four bytes grow to six; with lengthSize 4 the size does
// not change. On failure `written` is left alone, but units ahead of the bad one may already stand
// converted in the output.
bool ConvertLengthPrefixedToAnnexB(const std::uint8_t* in, std::size_t size, int lengthSize, std::uint8_t* out,
                                   std::size_t capacity, std::size_t* written) {
  if (in == nullptr || out == nullptr || written == nullptr) return false;
  if (lengthSize != 1 && lengthSize != 2 && lengthSize != 4) return false;
  // Converting in place works just when field and start code are equally long; with a shorter
  // field the output would overwrite input not yet read.
  if (lengthSize != 4 && in == out) return false;
  if (size == 0) return false;
  const std::size_t field = static_cast<std::size_t>(lengthSize);
  std::size_t at = 0;
  std::size_t put = 0;
  while (at < size) {
    // The length field and the unit both lie inside the sample.
    if (size - at < field) return false;
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < field; ++i) length = length << 8 | in[at + i];
    // The check above guarantees at least `field` bytes, so this subtraction cannot wrap. An empty
    // unit is refused like one that runs past the sample.
    if (length == 0 || length > size - at - field) return false;
    // Each unit is admitted only if its start code and body fit, which keeps `put` at or below the
    // capacity for the next round.
    if (capacity - put < 4 + length || capacity < put) return false;
    if (in == out) {
      std::memcpy(out + put, kStartCode, 4);  // the same four bytes the length held
    } else {
      std::memcpy(out + put, kStartCode, 4);
      std::memmove(out + put + 4, in + at + field, static_cast<std::size_t>(length));
    }
    at += field + static_cast<std::size_t>(length);
    put += 4 + static_cast<std::size_t>(length);
  }
  *written = put;
  return at == size;
}

// ---- video track reader ----

VRVideoTrackReaderBase::~VRVideoTrackReaderBase() = default;

// Loads what both kinds of video reader need. `answered` reports a numeric frame interval; `image`
// also needs an image descriptor and an interval other than 0. The raw reader asks for the first,
// the MP4 reader for the second. False is returned just for a missing descriptor, so callers must
// look at the flags as well.
bool VRVideoTrackReaderBase::ReadTrackFacts(bool* answered, bool* image) {
  const std::uint64_t samples = dataHandler->GetSampleCount();
  // A count beyond the signed range becomes 0 instead of turning negative.
  frameCount = samples > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? 0
                   : static_cast<std::int64_t>(samples);
  frameDuration = static_cast<std::int64_t>(dataHandler->GetSampleDuration(0));
  timeScale = dataHandler->GetTimeScale();
  *answered = false;
  *image = false;
  descriptor.reset(streamInfo->CreateDescriptor(0));
  if (!descriptor) return false;
  auto* visual = dynamic_cast<YbxImageDescriptor*>(descriptor->QueryKind(kYbxKindVideo));
  YbxVAR gop;
  if (descriptor->GetProperty(kYbxPropKeyFrameInterval, gop, 0, nullptr) && YbxCellIsNumeric(gop.Cell())) {
    gopLength = gop.GetUInt32();
    *answered = true;
  }
  // Without this block codecType, width and height are not filled in, which is why the MP4 reader
  // refuses a track whose `image` is false.
  if (visual != nullptr && gopLength != 0) {
    YbxVAR type;
    if (descriptor->GetProperty(kYbxPropSampleEntryType, type, 0, nullptr)) codecType = type.GetUInt32();
    width = visual->GetWidth();
    height = visual->GetHeight();
    *image = true;
  }
  return true;
}

CUSharedPtr<VRVideoTrackReader> VRVideoTrackReader::Create(std::shared_ptr<YbxMediaStreamInfo> streamInfo,
                                                           std::shared_ptr<YbxMediaDataHandler> dataHandler) {
  if (!streamInfo || !dataHandler) return {};
  CUSharedPtr<VRVideoTrackReader> reader(new (std::nothrow) VRVideoTrackReader());
  if (!reader) return {};
  reader->streamInfo = std::move(streamInfo);
  reader->dataHandler = std::move(dataHandler);
  bool answered = false, image = false;
  if (!reader->ReadTrackFacts(&answered, &image) || !image) return {};
  // Must follow ReadTrackFacts, which sets the descriptor and the codecType that this step
  // branches on.
  if (!reader->BuildParameterSetPrefix()) return {};
  return reader;
}

VRVideoTrackReader::~VRVideoTrackReader() = default;

CUSharedPtr<VRRAWVideoTrackReader> VRRAWVideoTrackReader::Create(std::shared_ptr<YbxMediaStreamInfo> streamInfo,
                                                                 std::shared_ptr<YbxMediaDataHandler> dataHandler) {
  if (!streamInfo || !dataHandler) return {};
  CUSharedPtr<VRRAWVideoTrackReader> reader(new (std::nothrow) VRRAWVideoTrackReader());
  if (!reader) return {};
  reader->streamInfo = std::move(streamInfo);
  reader->dataHandler = std::move(dataHandler);
  bool answered = false, image = false;
  // A numeric frame interval is enough here: raw samples are handed out as stored, so no parameter
  // sets or known codec type are needed.
  if (!reader->ReadTrackFacts(&answered, &image) || !answered) return {};
  return reader;
}

VRRAWVideoTrackReader::~VRRAWVideoTrackReader() = default;

// Delivers one record unchanged, without start codes or a prefix. `size` and `timing` are written
// only on success, so a caller's earlier values survive a failed read.
bool VRRAWVideoTrackReader::ReadSample(std::uint64_t index, std::uint8_t* buffer, std::uint64_t capacity,
                                       std::uint32_t* size, SampleTiming* timing) {
  if (buffer == nullptr || size == nullptr) return false;
  SampleTiming found;
  std::int64_t distance = 0;
  if (!SyncDistance(index, &distance, &found)) return false;
  // ReadSamples takes a signed 32-bit capacity; a larger buffer is offered as 0x7FFFFFFF bytes
  // rather than as a negative number.
  const std::int32_t room = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(capacity);
  std::uint32_t delivered = 0;
  if (!dataHandler->ReadSamples(index, 1, buffer, room, &delivered)) return false;
  *size = delivered;
  if (timing != nullptr) *timing = found;
  return true;
}

// Builds the bytes that ReadSample puts in front of every key frame, so that decoding can start at
// any of them: VPS, SPS and PPS for 'hvc1', SPS and PPS for 'avc1', each behind a start code. It
// also sets lengthSize, which decides how ReadSample converts the samples. Any other codec type
// fails, and the track then gets no reader.
bool VRVideoTrackReader::BuildParameterSetPrefix() {
  // Cleared first, so a failure further down leaves no prefix behind.
  parameterSets.clear();
  parameterSetsSize = 0;
  YbxVAR stored;
  if (!descriptor->GetProperty(kYbxPropRawSampleDescription, stored, 0, nullptr)) return false;
  const std::vector<std::uint8_t> entry = BytesOf(stored);
  if (entry.empty() || entry.size() > 0xFFFFFFFFu) return false;
  const auto entrySize = static_cast<std::uint32_t>(entry.size());
  std::vector<std::uint8_t> prefix;
  if (codecType == kHvc1) {
    VppHEVCEntryInfo info;
    if (!VppParseHEVCEntry(&info, entry.data(), entrySize) || info.hvcCRead == 0) return false;
    // Exactly one set of each kind is accepted; an entry with two SPS units, for example, gives no
    // reader. The single VPS may be empty and is then left out of the prefix.
    if (info.vps.size() != 1 || info.sps.size() != 1 || info.pps.size() != 1) return false;
    if (!info.vps[0].empty()) AppendUnit(prefix, info.vps[0]);
    AppendUnit(prefix, info.sps[0]);
    AppendUnit(prefix, info.pps[0]);
    // The entry stores the field size less one: a stored 3 means four-byte lengths, a stored 1
    // two-byte lengths.
    lengthSize = info.lengthSizeMinusOne + 1;
  } else if (codecType == kAvc1) {
    bool ok = false;
    VppAVC1Entry avc(entry.data(), entrySize, &ok);
    if (!ok || !avc.HasConfiguration() || avc.SpsCount() != 1 || avc.PpsCount() != 1) return false;
    AppendUnit(prefix, avc.Sps());
    AppendUnit(prefix, avc.Pps());
    lengthSize = avc.State().lengthSizeMinusOne + 1;
  } else {
    return false;
  }
  // A configuration with a length size the format does not allow (3) gives
  // no reader rather than samples that cannot be walked.
  if (lengthSize != 1 && lengthSize != 2 && lengthSize != 4) return false;
  if (prefix.size() > 0xFFFFFFFFu) return false;
  parameterSets = std::move(prefix);
  parameterSetsSize = static_cast<std::uint32_t>(parameterSets.size());
  return true;
}

// Looks up a sample's record and gives its signed distance to the key frame it depends on: 0 for a
// key frame itself, negative for a later sample. The cast to a signed 32-bit value makes
// 0xFFFFFFFB count as -5. False means that the index has no record, which callers also use to
// notice the end of the track.
bool VRVideoTrackReaderBase::SyncDistance(std::uint64_t index, std::int64_t* distance, SampleTiming* timing) {
  YbxSampleRecord record;
  if (!streamInfo->GetRecordBySample(index, &record)) return false;
  *distance = static_cast<std::int32_t>(record.syncDistance);
  if (timing != nullptr) {
    timing->sampleIndex = static_cast<std::uint32_t>(index);
    // The three times below are to be read in this scale, taken from the same stream info as the
    // record.
    timing->timeScale = streamInfo->GetTimeScale();
    timing->decodeTime = static_cast<std::int64_t>(record.decodeTime);
    timing->presentationTime = static_cast<std::int64_t>(record.presentTime);
    timing->duration = static_cast<std::uint32_t>(record.duration);
  }
  return true;
}

// Delivers one sample with start codes in place of length fields, and with the parameter sets
// ahead of it when it is a key frame. The buffer therefore needs room for parameterSetsSize more
// than the stored sample, and for the growth of shorter length fields. A failed read may already
// have changed the buffer, but not `size` or `timing`.
bool VRVideoTrackReader::ReadSample(std::uint64_t index, std::uint8_t* buffer, std::uint64_t capacity,
                                    std::uint32_t* size, SampleTiming* timing) {
  if (buffer == nullptr || size == nullptr) return false;
  SampleTiming found;
  std::int64_t distance = 0;
  if (!SyncDistance(index, &distance, &found)) return false;
  // Sizes inside the kit are 32-bit.
  const std::uint64_t room = capacity > 0xFFFFFFFFu ? 0xFFFFFFFFu : capacity;
  std::uint64_t written = 0;
  if (distance == 0) {
    // An exact fit is refused too, since it would leave no byte for the sample.
    if (parameterSetsSize >= room) return false;
    std::memcpy(buffer, parameterSets.data(), parameterSetsSize);
    written = parameterSetsSize;
  }
  const std::uint64_t left = room - written;
  const std::int32_t readCapacity = left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(left);
  std::uint32_t delivered = 0;
  std::size_t converted = 0;
  if (lengthSize == 4) {
    // Four-byte fields are overwritten in place behind the prefix, so no second buffer is needed
    // and the converted size equals the delivered one.
    std::uint8_t* data = buffer + written;
    if (!dataHandler->ReadSamples(index, 1, data, readCapacity, &delivered) || delivered == 0) return false;
    if (!ConvertLengthPrefixedToAnnexB(data, delivered, 4, data, delivered, &converted)) return false;
  } else {
    // Shorter length fields grow into start codes: read aside first.
    const std::uint32_t largest = dataHandler->GetLargestRecordSize();
    // The scratch buffer is kept between reads and only grows. It belongs to the reader, so two
    // reads running at the same time on one reader would overwrite each other's data.
    try {
      if (m_scratch.size() < largest) m_scratch.resize(largest);
    } catch (const std::bad_alloc&) {
      return false;
    }
    const std::int32_t scratchCapacity =
        m_scratch.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(m_scratch.size());
    if (!dataHandler->ReadSamples(index, 1, m_scratch.data(), scratchCapacity, &delivered) || delivered == 0) {
      return false;
    }
    // Each unit grows by 4 - lengthSize bytes: a 100-byte sample of two units with two-byte fields
    // becomes 104 bytes. A buffer sized for the stored sample can thus be too small, and the read
    // fails here.
    if (!ConvertLengthPrefixedToAnnexB(m_scratch.data(), delivered, lengthSize, buffer + written,
                                       static_cast<std::size_t>(left), &converted)) {
      return false;
    }
  }
  *size = static_cast<std::uint32_t>(written + converted);
  if (timing != nullptr) *timing = found;
  return true;
}

// Adds the distance, which is 0 or negative, to the index: sample 15 with distance -5 gives 10,
// and a key frame gives itself. An index without a record gives 0, the start of the track.
std::int64_t VRVideoTrackReaderBase::GetKeyFrameAtOrBefore(std::uint64_t index) {
  std::int64_t distance = 0;
  if (!SyncDistance(index, &distance, nullptr)) return 0;
  return static_cast<std::int64_t>(index) + distance;
}

// Steps forward from the sample after `index`, so a key frame at `index` itself is not reported:
// with key frames at 0, 10 and 20, index 10 gives 20. The loop has no bound of its own and ends
// with false at the first index without a record. `next` may be null when just the answer matters.
bool VRVideoTrackReaderBase::FindNextKeyFrame(std::uint64_t index, std::int64_t* next) {
  for (std::uint64_t j = index + 1;; ++j) {
    std::int64_t distance = 0;
    if (!SyncDistance(j, &distance, nullptr)) return false;
    if (distance == 0) {
      if (next != nullptr) *next = static_cast<std::int64_t>(j);
      return true;
    }
  }
}

// ---- time-code and timed-metadata holders ----

namespace {
template <class Holder>
std::shared_ptr<Holder> MakeHolder(std::shared_ptr<YbxMediaStreamInfo> streamInfo,
                                   std::shared_ptr<YbxMediaDataHandler> dataHandler) {
  // The empty result leaves the caller's slot free, so a later track of the same kind is tried.
  if (!streamInfo || !dataHandler) return {};
  auto holder = std::make_shared<Holder>();
  // Both figures are read before the pointers are moved into the holder; after the moves the
  // parameters are empty.
  holder->sampleCount = static_cast<std::int64_t>(streamInfo->GetSampleCount());
  holder->maxSampleSize = dataHandler->GetLargestRecordSize();
  holder->streamInfo = std::move(streamInfo);
  holder->dataHandler = std::move(dataHandler);
  return holder;
}
}  // namespace

std::shared_ptr<VRTimecodeTrackReader> VRTimecodeTrackReader::Create(std::shared_ptr<YbxMediaStreamInfo> streamInfo,
                                                                     std::shared_ptr<YbxMediaDataHandler> dataHandler) {
  return MakeHolder<VRTimecodeTrackReader>(std::move(streamInfo), std::move(dataHandler));
}

std::shared_ptr<VRTimedMetaDataTrackReader> VRTimedMetaDataTrackReader::Create(
    std::shared_ptr<YbxMediaStreamInfo> streamInfo, std::shared_ptr<YbxMediaDataHandler> dataHandler) {
  return MakeHolder<VRTimedMetaDataTrackReader>(std::move(streamInfo), std::move(dataHandler));
}

// ---- derived video facts ----

VRVideoFacts DeriveVideoFacts(const BasicVideoInfo& video) {
  VRVideoFacts facts;
  // Rate over scale is the frame rate: a time scale of 30000 with a first sample duration of 1001
  // gives about 29.97 frames per second. It rests on the first sample alone, so a varying duration
  // does not show.
  facts.rate = video.timeScale;
  facts.scale = video.firstSampleDuration;
  facts.frameCount = video.sampleCount;
  facts.formatClass = hlx::mediainfo::GetVideoFormatClass(video) == hlx::mediainfo::kVideoFormat422x10 ? 2 : 1;
  facts.formatFlags = 0;
  return facts;
}

// ---- source reader ----

std::shared_ptr<VRMovieSourceReader> VRMovieSourceReader::Create(const std::u16string& path) {
  std::shared_ptr<VRMovieSourceReader> reader(new (std::nothrow) VRMovieSourceReader());
  if (!reader || !reader->Open(path)) return {};
  return reader;
}

VRMovieSourceReader::~VRMovieSourceReader() = default;

namespace {

using TrackPair = std::pair<std::shared_ptr<YbxMediaStreamInfo>, std::shared_ptr<YbxMediaDataHandler>>;

// What Open of the MP4 and the raw reader share: the manager's audio stream
// count, the track dispatch and the records. `makeVideo` makes the video
// track reader from a track, `makePair` the stereo pair of four-stream clips;
// `atEnd` runs on the opened parser after the tracks.
// The parser's location list for the clip: one file path. A length error
// while the list grows leaves it as far as it was built.
YbxLocationList LocationsFor(const std::u16string& path) {
  YbxLocationList locations;
  try {
    YbxLocation location;
    YbxCellSetText16(path.data(), true, static_cast<std::uint32_t>(path.size()), location.value.Cell());
    locations.Append(location);
  } catch (const std::exception&) {
  }
  return locations;
}

// The order matters. The analysis runs first, because its audio stream count decides how sound
// tracks are treated in the walk; the pair is made after the walk, once both of its tracks are
// known; the records come last, so that the sound record can depend on whether a sound reader was
// made.
template <class MakeVideo, class MakePair, class AtEnd>
void OpenClip(const std::u16string& path, PNXInformationManager2* manager, MakeVideo makeVideo, MakePair makePair,
              AtEnd atEnd, std::shared_ptr<VRTimecodeTrackReader>& timecode,
              std::shared_ptr<VRTimedMetaDataTrackReader>& timedMetadata, CUSharedPtr<VRAudioTrackReader>& audio,
              BasicCommonInfo& commonInfo, BasicVideoInfo& videoInfo, BasicAudioInfo& audioInfo,
              BasicTimecodeInfo& timecodeInfo, std::int64_t& creationTime) {
  const YbxLocationList locations = LocationsFor(path);
  // Without a manager, or when its analysis fails, the tracks are still opened, but the stream
  // count stays 0, so there is no sound reader and the basic records keep their defaults.
  const bool analysed = manager != nullptr && manager->Analyze();
  std::uint32_t audioStreams = 0;
  if (analysed) {
    if (auto* four = dynamic_cast<HLXInformationManager4*>(manager)) audioStreams = four->GetAudioStreamCount();
  }
  // Just one or four streams are supported: a clip that reports two is handled as one without
  // sound.
  if (audioStreams != 1 && audioStreams != 4) audioStreams = 0;
  // With four streams the first two sound tracks are read as one pair.
  std::vector<TrackPair> pairTracks;

  VppStreamInfo streams;
  bool soundSeen = false;
  // An empty location list, left by a failed build, skips the walk in the same way as a clip that
  // the parser cannot open.
  if (locations.Size() > 0 && streams.Open(locations)) {
    for (std::uint32_t i = 0; i < streams.GetStreamCount(); ++i) {
      std::shared_ptr<YbxMediaStreamInfo> info(streams.CreateMediaStreamInfo(i));
      if (!info) continue;
      const std::uint32_t handler = info->GetHandlerType();
      // A lambda, so a data handler is created only for a track that is really used. It captures
      // the loop index and the parser by reference and must be called within the same pass.
      auto data = [&] { return std::shared_ptr<YbxMediaDataHandler>(streams.CreateMediaDataHandler(i, false)); };
      if (handler == kYbxKindVideo) {
        // Called for each video track; the callback keeps its first usable reader and ignores the
        // rest.
        makeVideo(info, data);
      } else if (handler == kYbxKindTimecode && !timecode) {
        timecode = VRTimecodeTrackReader::Create(info, data());
      } else if (handler == kYbxKindSound && audioStreams == 4 && pairTracks.size() < 2) {
        // Collects the first two sound tracks; the later ones match no branch and are passed over.
        pairTracks.emplace_back(info, data());
      } else if (handler == kYbxKindSound && audioStreams == 1 && !soundSeen) {
        // Only the first sound track is looked at, even when its reader fails.
        soundSeen = true;
        audio = VRAudioTrackReader::Create(info, data());
      } else if (handler == kYbxKindMetadata && !timedMetadata) {
        timedMetadata = VRTimedMetaDataTrackReader::Create(info, data());
      }
    }
    const auto& files = streams.State().files;
    if (!files.empty() && files[0].movie && files[0].movie->movieHeader) {
      const std::uint64_t created = files[0].movie->movieHeader->creationTime;
      // Moves the 1904 epoch to 1970: a stored 2082931200 gives 86400, one day after the start of
      // 1970. An earlier time, including an unset 0, leaves creationTime as it was instead of
      // wrapping around.
      if (created >= kSeconds1904To1970) creationTime = static_cast<std::int64_t>(created - kSeconds1904To1970);
    }
    // Runs while the parser is still open and after the tracks, since the raw reader's callback
    // needs both the parser and the video reader made above.
    atEnd(streams);
  }
  // A clip that reports four streams but shows fewer than two sound tracks ends up without sound.
  if (pairTracks.size() == 2) {
    audio = makePair(pairTracks[0].first, pairTracks[0].second, pairTracks[1].first, pairTracks[1].second);
  }
  // Without a working reader no sound record is loaded either, so the reader and the record agree
  // about whether there is sound.
  if (!audio) audioStreams = 0;
  if (!analysed) return;
  manager->GetBasicCommonInfo(commonInfo);
  if (audioStreams == 1) manager->GetBasicAudioInfo(audioInfo);
  if (audioStreams == 4) {
    auto* four = dynamic_cast<HLXInformationManager4*>(manager);
    BasicAudioInfo first;
    // Read into a separate record, so a failed query leaves the caller's audioInfo untouched.
    if (four != nullptr && four->GetAudioStreamInfo(0, first)) {
      audioInfo = first;
      // The pair is stereo: the sound entry's big-endian channel count
      // (bytes 24 and 25) says 2, and so does the record.
      if (audioInfo.buffer.data != nullptr && audioInfo.buffer.size > 25) audioInfo.buffer.data[25] = 2;
      audioInfo.channelCount = static_cast<std::int16_t>(audioInfo.channelCount * 2);
    }
  }
  manager->GetBasicVideoInfo(videoInfo);
  manager->GetBasicTimecodeInfo(timecodeInfo);
}

}  // namespace

bool VRMovieSourceReader::Open(const std::u16string& path) {
  // Needed just while opening: the results are written into the members, and the manager goes at
  // the end of this method.
  std::unique_ptr<PNXInformationManager2> manager(PNXInformationManagerDLL::CreateManager2(path.c_str()));
  OpenClip(
      path, manager.get(),
      [this](const std::shared_ptr<YbxMediaStreamInfo>& info, auto data) {
        // A track that gives no reader leaves the place to a later one.
        if (!m_video) m_video = VRVideoTrackReader::Create(info, data());
      },
      &VRAudioTrackReader2::Create, [](VppStreamInfo&) {}, m_timecode, m_timedMetadata, m_audio, m_commonInfo,
      m_videoInfo, m_audioInfo, m_timecodeInfo, m_creationTime);
  // True even when no track could be opened, so callers must test the track readers they ask for.
  return true;
}

// ---- raw source reader ----

std::shared_ptr<VRRAWMovieSourceReader> VRRAWMovieSourceReader::Create(const std::u16string& path) {
  std::shared_ptr<VRRAWMovieSourceReader> reader(new (std::nothrow) VRRAWMovieSourceReader());
  if (!reader || !reader->Open(path)) return {};
  return reader;
}

// Opens the clip without the analysis. Video, time-code and metadata tracks, the metadata box, the
// raw sample entry and the creation time are still loaded; the sound reader and the basic records
// stay empty, because both depend on the manager.
std::shared_ptr<VRRAWMovieSourceReader> VRRAWMovieSourceReader::CreateForHeaders(const std::u16string& path) {
  std::shared_ptr<VRRAWMovieSourceReader> reader(new (std::nothrow) VRRAWMovieSourceReader());
  if (!reader || !reader->Open(path, false)) return {};
  return reader;
}

VRRAWMovieSourceReader::~VRRAWMovieSourceReader() = default;

bool VRRAWMovieSourceReader::Open(const std::u16string& path) { return Open(path, true); }

bool VRRAWMovieSourceReader::Open(const std::u16string& path, bool analyse) {
  std::unique_ptr<PNXInformationManager2> manager(analyse ? HLXInformationManagerDLL::CreateManager3(path.c_str())
                                                          : nullptr);
  // The maker's metadata box: uuid 85c0b687-820f-11e0-8111-f4ce462b6a48.
  static const std::uint8_t kMetadataUuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                                 0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
  OpenClip(
      path, manager.get(),
      [this](const std::shared_ptr<YbxMediaStreamInfo>& info, auto data) {
        if (!m_rawVideo) m_rawVideo = VRRAWVideoTrackReader::Create(info, data());
      },
      &VRRAWAudioTrackReader2::Create,
      [this](VppStreamInfo& streams) {
        YbxVAR uuid;
        YbxCellSetBytes(kMetadataUuid, 1, 16, 0, uuid.Cell());
        YbxVAR box;
        if (streams.GetUuidBox(0, &box, kYbxSelectorUuid, uuid) && box.Cell()->elementSize == 1) {
          m_metadataBox = BytesOf(box);
        }
        YbxVAR entry;
        // m_rawVideo was set during the walk of the tracks; a clip without a raw video reader has
        // no entry to ask for.
        if (m_rawVideo && m_rawVideo->descriptor &&
            m_rawVideo->descriptor->GetProperty(kYbxPropRawEntryRequest, entry, 0, nullptr) &&
            entry.Cell()->elementSize == 1) {
          std::vector<std::uint8_t> bytes = BytesOf(entry);
          // A box begins with a 32-bit size followed by its type, so eight bytes must be present
          // before the type at offset 4 is read. An entry of another type is dropped, and
          // m_rawSampleEntry stays empty.
          if (bytes.size() >= 8 && LoadBE32(bytes.data() + 4) == FourCC("QRAW")) m_rawSampleEntry = std::move(bytes);
        }
      },
      m_timecode, m_timedMetadata, m_audio, m_commonInfo, m_videoInfo, m_audioInfo, m_timecodeInfo, m_creationTime);
  return true;
}

std::uint32_t VRRAWMovieSourceReader::GetFirstTimecodeValue() {
  std::uint32_t value = 0;
  // The bytes 64 00 00 00 give 100 here, whereas the MP4 reader's big-endian read needs 00 00 00
  // 64 for the same value. The copy also avoids any demand on the alignment of the stored bytes.
  std::memcpy(&value, m_timecodeInfo.firstSample, sizeof value);  // as stored, little-endian
  return value;
}

std::uint32_t VRRAWMovieSourceReader::GetLastTimecodeValue() {
  std::uint32_t value = 0;
  std::memcpy(&value, m_timecodeInfo.lastSample, sizeof value);
  return value;
}

// The raw Open fills m_rawVideo and not m_video, so the interval has to come from there; 0 stands
// for no video track.
std::uint32_t VRRAWMovieSourceReader::GetGOPLength() { return m_rawVideo ? m_rawVideo->gopLength : 0; }

// Hands out the serial number alone; the other fields of the result keep their defaults. The last
// byte is forced to zero, so the text ends inside the array even if the stored one fills it.
BasicCommonInfo VRMovieSourceReader::GetBasicCommonInfo() {
  BasicCommonInfo out;
  std::memcpy(out.bodySerialNumber, m_commonInfo.bodySerialNumber, sizeof out.bodySerialNumber);
  out.bodySerialNumber[sizeof out.bodySerialNumber - 1] = '\0';
  return out;
}

BasicVideoInfo VRMovieSourceReader::GetBasicVideoInfo() { return m_videoInfo; }

// Leaves out the configuration buffer, which GetAudioConfigData and GetAudioConfigSize give access
// to.
BasicAudioInfo VRMovieSourceReader::GetBasicAudioInfo() {
  BasicAudioInfo out;
  out.streamIndex = m_audioInfo.streamIndex;
  out.sampleEntryType = m_audioInfo.sampleEntryType;
  out.sampleRate = m_audioInfo.sampleRate;
  out.channelCount = m_audioInfo.channelCount;
  out.bitsPerSample = m_audioInfo.bitsPerSample;
  return out;
}

// The last sample is not carried over; GetLastTimecodeValue answers for it.
BasicTimecodeInfo VRMovieSourceReader::GetBasicTimecodeInfo() {
  BasicTimecodeInfo out;
  out.streamIndex = m_timecodeInfo.streamIndex;
  out.timecodeFlags = m_timecodeInfo.timecodeFlags;
  out.timecodeTimeScale = m_timecodeInfo.timecodeTimeScale;
  out.frameDuration = m_timecodeInfo.frameDuration;
  out.framesPerSecond = m_timecodeInfo.framesPerSecond;
  std::memcpy(out.firstSample, m_timecodeInfo.firstSample, sizeof out.firstSample);
  return out;
}

// This and the next two getters give an empty pointer when the clip had no usable track of the
// kind.
CUSharedPtr<VRVideoTrackReader> VRMovieSourceReader::GetVideoTrackReader() { return m_video; }
CUSharedPtr<VRAudioTrackReader> VRMovieSourceReader::GetAudioTrackReader() { return m_audio; }
std::shared_ptr<VRTimecodeTrackReader> VRMovieSourceReader::GetTimecodeTrackReader() { return m_timecode; }
int VRMovieSourceReader::GetColorPrimariesKind() { return m_videoInfo.GetColorPrimariesKind(); }
int VRMovieSourceReader::GetTransferKind() { return m_videoInfo.GetTransferKind(); }
int VRMovieSourceReader::GetBrandKind() { return m_videoInfo.brandKind; }

bool VRMovieSourceReader::IsLogRecording() {
  // Both conditions must hold: a brand other than 0 and -1, and a transfer kind from 3 to 5.
  // Transfer kind 4 with brand 0 is therefore not a log recording.
  const int brand = GetBrandKind();
  const int transfer = GetTransferKind();
  return brand != 0 && brand != -1 && transfer >= 3 && transfer <= 5;
}

// The pointer leads into this reader's own record and must not be used after the reader is gone;
// it may be null when there is no sound.
const std::uint8_t* VRMovieSourceReader::GetAudioConfigData() { return m_audioInfo.buffer.data; }
std::uint64_t VRMovieSourceReader::GetAudioConfigSize() { return m_audioInfo.buffer.size; }
// Just bit 0 counts: flags of 3 mean drop frame, flags of 2 do not.
bool VRMovieSourceReader::IsDropFrameTimecode() { return (m_timecodeInfo.timecodeFlags & 1u) != 0; }
// Kind 1 is needed for both primaries and transfer; a kind that was not recognised counts as not
// BT.709.
bool VRMovieSourceReader::IsNotBT709() { return GetColorPrimariesKind() != 1 || GetTransferKind() != 1; }

// Given as a fraction and not divided, so rates such as 30000/1001 stay exact. The scale can be 0
// when no video record was loaded, so test it before dividing.
std::pair<std::uint32_t, std::uint32_t> VRMovieSourceReader::GetFrameRate() {
  const VRVideoFacts facts = DeriveVideoFacts(m_videoInfo);
  return {facts.rate, facts.scale};
}

std::uint32_t VRMovieSourceReader::GetGOPLength() { return m_video ? m_video->gopLength : 0; }
std::uint32_t VRMovieSourceReader::GetFirstTimecodeValue() { return LoadBE32(m_timecodeInfo.firstSample); }
std::uint32_t VRMovieSourceReader::GetLastTimecodeValue() { return LoadBE32(m_timecodeInfo.lastSample); }

// Reads one metadata record into a buffer of the largest record's size and then cuts it to what
// was delivered. A missing track, a failed allocation and a failed or empty read all give an empty
// vector; the click white balance then works without metadata.
std::vector<std::uint8_t> VRMovieSourceReader::ReadTimedMetadata(std::uint32_t index) {
  if (!m_timedMetadata || m_timedMetadata->maxSampleSize == 0) return {};
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(m_timedMetadata->maxSampleSize);
  } catch (const std::bad_alloc&) {
    return {};
  }
  const std::int32_t capacity = bytes.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(bytes.size());
  std::uint32_t delivered = 0;
  if (!m_timedMetadata->dataHandler->ReadSamples(index, 1, bytes.data(), capacity, &delivered) || delivered == 0) {
    return {};
  }
  bytes.resize(delivered);
  return bytes;
}

// ---- per-stream reader ----

std::shared_ptr<VRMovieSourceReader2> VRMovieSourceReader2::Create(const std::u16string& path) {
  std::shared_ptr<VRMovieSourceReader2> reader(new (std::nothrow) VRMovieSourceReader2());
  if (!reader || !reader->Open(path)) return {};
  return reader;
}

VRMovieSourceReader2::~VRMovieSourceReader2() = default;

// Sound is described per stream in streamAudioInfos, so the single record is returned with its
// defaults.
BasicAudioInfo VRMovieSourceReader2::GetBasicAudioInfo() { return BasicAudioInfo(); }

namespace {

// What Open of the two per-stream readers shares: a manager that counts
// four audio streams or no reader, one audio track reader per sound track
// (a track that does not initialise leaves its place to the next), and the
// manager's records with one audio record per stream.
template <class MakeVideo>
bool OpenPerStream(const std::u16string& path, PNXInformationManager2* manager, MakeVideo makeVideo,
                   std::array<CUSharedPtr<VRAudioTrackReader>, 4>& streamAudioReaders,
                   std::array<BasicAudioInfo, 4>& streamAudioInfos, std::shared_ptr<VRTimecodeTrackReader>& timecode,
                   BasicCommonInfo& commonInfo, BasicVideoInfo& videoInfo, BasicTimecodeInfo& timecodeInfo) {
  // Unlike OpenClip, this refuses a clip that cannot be analysed or does not report exactly four
  // audio streams, and does so before the parser is opened.
  if (manager == nullptr || !manager->Analyze()) return false;
  auto* four = dynamic_cast<HLXInformationManager4*>(manager);
  if (four == nullptr || four->GetAudioStreamCount() != 4) return false;

  const YbxLocationList locations = LocationsFor(path);
  VppStreamInfo streams;
  if (locations.Size() > 0 && streams.Open(locations)) {
    for (std::uint32_t i = 0; i < streams.GetStreamCount(); ++i) {
      std::shared_ptr<YbxMediaStreamInfo> info(streams.CreateMediaStreamInfo(i));
      if (!info) continue;
      auto data = [&] { return std::shared_ptr<YbxMediaDataHandler>(streams.CreateMediaDataHandler(i, false)); };
      const std::uint32_t handler = info->GetHandlerType();
      if (handler == kYbxKindVideo) {
        makeVideo(info, data);
      } else if (handler == kYbxKindSound) {
        // Takes the first free slot, so the readers stand without gaps: if the second sound track
        // gives no reader, the third one lands in slot 1. Once all four are filled, further sound
        // tracks are ignored.
        const auto empty = std::find_if(streamAudioReaders.begin(), streamAudioReaders.end(),
                                        [](const CUSharedPtr<VRAudioTrackReader>& r) { return !r; });
        if (empty != streamAudioReaders.end()) *empty = VRAudioTrackReader::Create(info, data());
      } else if (handler == kYbxKindTimecode && !timecode) {
        timecode = VRTimecodeTrackReader::Create(info, data());
      }
    }
  }
  manager->GetBasicCommonInfo(commonInfo);
  for (std::uint32_t s = 0; s < 4; ++s) four->GetAudioStreamInfo(s, streamAudioInfos[s]);
  manager->GetBasicVideoInfo(videoInfo);
  manager->GetBasicTimecodeInfo(timecodeInfo);
  // The stream count alone decides success; a parser that did not open still gives true, with the
  // track readers empty.
  return true;
}

}  // namespace

bool VRMovieSourceReader2::Open(const std::u16string& path) {
  std::unique_ptr<PNXInformationManager2> manager(PNXInformationManagerDLL::CreateManager2(path.c_str()));
  return OpenPerStream(
      path, manager.get(),
      [this](const std::shared_ptr<YbxMediaStreamInfo>& info, auto data) {
        if (!m_video) m_video = VRVideoTrackReader::Create(info, data());
      },
      streamAudioReaders, streamAudioInfos, m_timecode, m_commonInfo, m_videoInfo, m_timecodeInfo);
}

// ---- raw per-stream reader ----

std::shared_ptr<VRRAWMovieSourceReader2> VRRAWMovieSourceReader2::Create(const std::u16string& path) {
  std::shared_ptr<VRRAWMovieSourceReader2> reader(new (std::nothrow) VRRAWMovieSourceReader2());
  if (!reader || !reader->Open(path)) return {};
  return reader;
}

VRRAWMovieSourceReader2::~VRRAWMovieSourceReader2() = default;

BasicAudioInfo VRRAWMovieSourceReader2::GetBasicAudioInfo() { return BasicAudioInfo(); }

// Works like the MP4 per-stream Open, but with the raw manager and a raw video reader, and so also
// fails for a clip without four audio streams.
bool VRRAWMovieSourceReader2::Open(const std::u16string& path) {
  std::unique_ptr<PNXInformationManager2> manager(HLXInformationManagerDLL::CreateManager3(path.c_str()));
  // The metadata box and the raw sample entry stay empty for this reader.
  return OpenPerStream(
      path, manager.get(),
      [this](const std::shared_ptr<YbxMediaStreamInfo>& info, auto data) {
        if (!m_rawVideo) m_rawVideo = VRRAWVideoTrackReader::Create(info, data());
      },
      streamAudioReaders, streamAudioInfos, m_timecode, m_commonInfo, m_videoInfo, m_timecodeInfo);
}
