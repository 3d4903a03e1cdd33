/*
 * Opens an MP4 clip and builds one buffer per requested frame, ready for a decoder or an output
 * pin. Loading files the stream handlers under keys first, then analyses the clip and caches its
 * rate, sizes and parameter sets; the frame reads depend on those cached values. A read finds the
 * handler by kind, takes the timing from the sample's record, fetches the bytes through one shared
 * block reader and reshapes them for that kind. The two-track variant reuses all of this and
 * changes only the stream keys and the audio read.
 */
#include "libs/filters/MP4StreamManager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "app/foundation/CUAutoLock.h"
#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxDescriptor.h"
#include "libs/container/YbxDescriptorFactory.h"
#include "libs/container/YbxMp4MediaStreamInfo.h"
#include "libs/filters/Mp4SampleBytes.h"
#include "libs/filters/TVRFltsTrace.h"
#include "platform/bytes/ByteReader.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"

namespace tvrflts {
namespace {

// The array of five holds four letters and the terminating zero, so a literal of any other length
// does not compile.
constexpr std::uint32_t FourCC(const char (&c)[5]) {
  return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
         std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
}

constexpr std::uint32_t kVide = FourCC("vide");
constexpr std::uint32_t kSoun = FourCC("soun");
constexpr std::uint32_t kTmcd = FourCC("tmcd");
constexpr std::uint32_t kTwos = FourCC("twos");
constexpr std::uint32_t kIpcm = FourCC("ipcm");
constexpr std::uint32_t kHvc1 = FourCC("hvc1");
// A timecode sample: one 32-bit big-endian frame number.
constexpr std::size_t kTimecodeSampleSize = 4;
// Reads through the container take a signed 32-bit buffer size.
constexpr std::uint64_t kLargestRead = std::numeric_limits<std::int32_t>::max();

// Writes byte by byte, so the layout does not depend on the host's byte order.
void PutLE32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutLE64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Starts at the highest byte and shifts down to the first: the bytes 01 02 00 00 with n = 4 give
// 0x0201, which is 513.
std::uint64_t GetLE(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
void PutBE32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The frame number is cut to its low 32 bits. The times are copied as the record gives them, with
// no offset for the sample's place inside the record.
FrameDataHeader HeaderOf(std::uint64_t frame, std::uint32_t timescale, const YbxSampleRecord& r) {
  FrameDataHeader h;
  h.frame = static_cast<std::uint32_t>(frame);
  h.timescale = timescale;
  h.decodeTime = r.decodeTime;
  h.presentTime = r.presentTime;
  h.duration = r.duration;
  return h;
}

// A missing or empty set adds nothing, so the block never holds a start code without data behind
// it.
void AppendSet(std::vector<std::uint8_t>& block, const MediaInfoBuffer& set) {
  if (!set.data || set.size == 0) return;
  static constexpr std::uint8_t kStart[4] = {0, 0, 0, 1};
  block.insert(block.end(), kStart, kStart + 4);
  block.insert(block.end(), set.data, set.data + set.size);
}

// Makes an owned copy. An absent set becomes an empty vector, so it can still hold its place in a
// list.
std::vector<std::uint8_t> BytesOf(const MediaInfoBuffer& b) {
  if (!b.data || b.size == 0) return {};
  return std::vector<std::uint8_t>(b.data, b.data + b.size);
}

}  // namespace

// The caller provides kFrameDataHeaderSize bytes. The fields go to fixed offsets 0, 4, 8, 16 and
// 24, independent of how the compiler lays out the struct.
void FrameDataHeader::WriteTo(std::uint8_t* out) const {
  PutLE32(out, frame);
  PutLE32(out + 4, timescale);
  PutLE64(out + 8, decodeTime);
  PutLE64(out + 16, presentTime);
  PutLE64(out + 24, duration);
}

// The inverse of WriteTo, with the same offsets; a change to one needs the same change in the
// other.
FrameDataHeader FrameDataHeader::ReadFrom(const std::uint8_t* in) {
  FrameDataHeader h;
  h.frame = static_cast<std::uint32_t>(GetLE(in, 4));
  h.timescale = static_cast<std::uint32_t>(GetLE(in + 4, 4));
  h.decodeTime = GetLE(in + 8, 8);
  h.presentTime = GetLE(in + 16, 8);
  h.duration = GetLE(in + 24, 8);
  return h;
}

// ---- MP4Wrapper ----

MP4Wrapper::MP4Wrapper() = default;

// Handlers and stream info go before the container that created them. The default member order
// would destroy streams_ before videoInfo_, hence the explicit resets.
MP4Wrapper::~MP4Wrapper() {
  handlers_.clear();
  videoInfo_.reset();
  streams_.reset();
}

// Kind 1 means audio here, while in GetFrameData 1 means video, so the two sets of codes must not
// be mixed. The audio count is in samples, not in PCM blocks, and is 0 without an audio stream.
std::uint64_t MP4Wrapper::GetSampleCount(std::uint32_t kind) {
  if (kind != kSampleCountAudio) return frameCount_;
  YbxMediaDataHandler* audio = HandlerByKey(kSoun);
  return audio ? audio->GetSampleCount() : 0;
}

// A rate of 30000/1001 is packed as 1001 << 32 | 30000. A null out is passed back untouched.
std::uint64_t* MP4Wrapper::GetFrameRate(std::uint64_t* out) {
  if (out) *out = std::uint64_t{rateDenominator_} << 32 | rateNumerator_;
  return out;
}

// If the container does not open, no handlers are made, but the path is still stored and the clip
// information still gathered; the result tells only whether the container opened.
template <class KeyOf>
bool MP4Wrapper::OpenStreams(const std::u16string& path, KeyOf keyOf) {
  YbxLocationList locations;
  YbxLocation location;
  YbxCellSetText16(path.data(), true, static_cast<std::uint32_t>(path.size()), location.value.Cell());
  locations.Append(location);
  streams_ = std::make_unique<VppStreamInfo>();
  const bool opened = streams_->Open(locations);
  if (!opened) TraceEntry(3, "MP4Wrapper::LoadWithPath[%d]", __LINE__);
  const std::uint32_t count = opened ? streams_->GetStreamCount() : 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t type = streams_->GetStreamType(i);
    std::unique_ptr<YbxMediaDataHandler> handler(streams_->CreateMediaDataHandler(i, false));
    // A later stream with the same key replaces the earlier handler, so keyOf must give distinct
    // keys for streams that are all to be kept.
    handlers_[keyOf(type)] = std::move(handler);
    if (type == kVide) videoInfo_.reset(streams_->CreateMediaStreamInfo(i));
  }
  path_ = path;
  // The order matters: getClipInfo derives its values from the records that getBasicInfo fills.
  getBasicInfo();
  getClipInfo();
  return opened;
}

bool MP4Wrapper::LoadWithPath(std::u16string path) {
  return OpenStreams(path, [](std::uint32_t type) { return type; });
}

// A failed analysis is only traced and leaves the records as they were; the answer is true either
// way.
bool MP4Wrapper::getBasicInfo() {
  std::unique_ptr<PNXInformationManager> manager(PNXInformationManagerDLL::CreateManager(path_.c_str()));
  if (!manager || !manager->Analyze()) {
    TraceEntry(3, "MP4Wrapper::getBasicInfo[%d]", __LINE__);
    return true;
  }
  // The records are reset before they are filled, so a field that a getter leaves alone cannot
  // keep an earlier clip's value.
  common_ = BasicCommonInfo();
  video_ = BasicVideoInfo();
  audio_ = BasicAudioInfo();
  timecode_ = BasicTimecodeInfo();
  manager->GetBasicCommonInfo(common_);
  manager->GetBasicVideoInfo(video_);
  manager->GetBasicAudioInfo(audio_);
  manager->GetBasicTimecodeInfo(timecode_);
  return true;
}

bool MP4Wrapper::getClipInfo() {
  frameCount_ = video_.sampleCount;
  width_ = video_.width;
  height_ = video_.height;
  rateNumerator_ = video_.timeScale;
  // Ticks per second over ticks per frame: a time scale of 30000 with a first duration of 1001
  // gives 29.97 frames per second.
  rateDenominator_ = video_.firstSampleDuration;

  if (streams_) {
    // The key frame interval is asked of stream 0, whatever its type. A missing or non-numeric
    // property gives 0, which makes GetIPBGroupToFrame add no frames; without any stream
    // information the earlier value stays.
    std::unique_ptr<YbxMediaStreamInfo> first(streams_->CreateMediaStreamInfo(0));
    if (first) {
      std::unique_ptr<YbxDescriptor> descriptor(first->CreateDescriptor(0));
      YbxVAR value;
      if (descriptor && descriptor->GetProperty(kYbxPropKeyFrameInterval, value, 0, nullptr) &&
          YbxCellIsNumeric(value.Cell()))
        gopLength_ = value.GetUInt32();
      else
        gopLength_ = 0;
    }
  }
  TraceEntry(0, "MP4Wrapper::getClipInfo[%d]", __LINE__);

  // Negative counts are raised to 0 first; cast directly they would become huge unsigned numbers.
  channels_ = static_cast<std::uint32_t>(std::max<std::int16_t>(audio_.channelCount, 0));
  sampleRate_ = audio_.sampleRate;
  bitsPerSample_ = static_cast<std::uint32_t>(std::max<std::int16_t>(audio_.bitsPerSample, 0));

  // The timecode track's rate takes precedence over the video's, but only when both parts are set,
  // so it cannot bring in a zero numerator or denominator.
  if (timecode_.timecodeTimeScale != 0 && timecode_.frameDuration != 0) {
    rateNumerator_ = timecode_.timecodeTimeScale;
    rateDenominator_ = timecode_.frameDuration;
  }
  const std::size_t entrySize = static_cast<std::size_t>(std::min<std::uint64_t>(video_.buffer.size, SIZE_MAX));
  nalLengthSize_ = NalLengthSize(video_.buffer.data, video_.buffer.data ? entrySize : 0);
  // Called for its side effect: it fills parameterSets_, which GetFrameData puts in front of key
  // frames. The list itself is dropped.
  std::vector<std::vector<std::uint8_t>> sets;
  GetParameterSets(sets);
  return true;
}

// Uses find instead of the index operator, which would insert an empty handler for an unknown key.
// The map keeps ownership of the returned handler.
YbxMediaDataHandler* MP4Wrapper::HandlerByKey(std::uint32_t key) {
  const auto it = handlers_.find(key);
  return it == handlers_.end() ? nullptr : it->second.get();
}

YbxMediaDataHandler* MP4Wrapper::GetStreamHandler(std::uint32_t kind) {
  switch (kind) {
    case kFrameKindVideo: return HandlerByKey(kVide);
    case kFrameKindAudio: return HandlerByKey(kSoun);
    case kFrameKindTimecode: return HandlerByKey(kTmcd);
    default: return nullptr;
  }
}

// Decides what an audio frame number means: a block of kPcmBlockSamples samples for these entries,
// one coded unit for others.
bool MP4Wrapper::IsPcm() const {
  return audio_.sampleEntryType == kTwos || audio_.sampleEntryType == kIpcm;
}

std::int64_t MP4Wrapper::ReadBlock(YbxMediaDataHandler* handler, std::uint64_t first, std::uint64_t count,
                                   std::vector<std::uint8_t>& out) {
  YbxMediaStreamInfo* info = handler ? handler->GetMediaStreamInfo() : nullptr;
  if (!info || count == 0) return -1;
  const std::uint64_t total = info->GetSampleCount();
  if (first >= total) return -1;
  // Clamps the range to the stream's end without letting first + count overflow: with 5000
  // samples, a block of 2048 from 4096 ends at 5000 and holds 904.
  const std::uint64_t end = std::min(total, first + std::min<std::uint64_t>(count, total - first));
  // The exact size of the samples asked for, from their records (samples of
  // one record are equal in size), so a block never outgrows its buffer.
  std::uint64_t need = 0;
  for (std::uint64_t s = first; s < end;) {
    YbxSampleRecord r;
    // The record must really contain sample s. An empty one would divide by zero below, and one
    // that ends before s would keep the loop from moving forward.
    if (!info->GetRecordBySample(s, &r) || r.sampleCount == 0 || r.firstSample > s ||
        s - r.firstSample >= r.sampleCount)
      return -1;
    const std::uint64_t recordEnd = std::min(end, r.firstSample + r.sampleCount);
    // A record of 1024 samples in 4096 bytes counts 4 bytes for each sample taken from it, so a
    // range may begin or end inside a record.
    need += (r.size / r.sampleCount) * (recordEnd - s);
    // Checked on each pass, so the total fits the signed 32-bit size passed to ReadSamples.
    if (need > kLargestRead) return -1;
    s = recordEnd;
  }
  if (need == 0) return 0;
  const std::size_t at = out.size();
  out.resize(at + need);
  std::uint32_t read = 0;
  if (!handler->ReadSamples(first, static_cast<std::uint32_t>(end - first), out.data() + at,
                            static_cast<std::int32_t>(need), &read) ||
      read > need) {
    // Restores the old length, so a failed read leaves the bytes already in the buffer as they
    // were.
    out.resize(at);
    return -1;
  }
  // A short read is trimmed to the bytes that arrived, so no zero padding passes for sample data.
  out.resize(at + read);
  return read;
}

bool MP4Wrapper::GetFrameData(std::uint64_t frame, std::vector<std::uint8_t>& out, FrameDataSizes& sizes,
                              std::uint32_t kind) {
  YbxMediaDataHandler* handler = GetStreamHandler(kind);
  if (!handler) {
    // Only timecode can be made up from the frame number; without a handler, video and audio
    // requests fail.
    if (kind != kFrameKindTimecode) return false;
    // No timecode track: a sample made from the frame number.
    FrameDataHeader h;
    h.frame = static_cast<std::uint32_t>(frame);
    h.timescale = video_.timeScale;
    h.decodeTime = 0;
    // Time follows from a constant frame duration: frame 10 at 1001 ticks starts at 10010.
    h.presentTime = frame * std::uint64_t{video_.firstSampleDuration};
    h.duration = video_.firstSampleDuration;
    out.assign(kFrameDataHeaderSize + kTimecodeSampleSize, 0);
    h.WriteTo(out.data());
    // The payload is big-endian like a stored timecode sample, although the header in front of it
    // is little-endian.
    PutBE32(out.data() + kFrameDataHeaderSize, static_cast<std::uint32_t>(frame));
    sizes.field[6] = 0;
    sizes.field[7] = kFrameDataHeaderSize + kTimecodeSampleSize;
    return true;
  }
  YbxMediaStreamInfo* info = handler->GetMediaStreamInfo();
  if (!info) return false;

  // A timecode track usually has one sample for the whole clip: later
  // frames count on from its last sample.
  std::uint64_t sample = frame;
  std::uint64_t framesPast = 0;
  if (kind == kFrameKindTimecode) {
    const std::uint64_t count = info->GetSampleCount();
    if (count == 0) return false;
    // With one stored sample, frame 100 reads sample 0 and framesPast becomes 100, which is added
    // to the stored number below.
    if (frame >= count) {
      sample = count - 1;
      framesPast = frame - sample;
    }
  }
  YbxSampleRecord r;
  if (!info->GetRecordBySample(sample, &r)) return false;
  const std::uint32_t timescale = info->GetTimeScale();

  // Reserves the header with zeros; the real one is written only after the read succeeds. After a
  // false result out may hold just these zeros and must not be used.
  out.assign(kFrameDataHeaderSize, 0);
  const bool pcm = kind == kFrameKindAudio && IsPcm();
  std::vector<std::uint8_t> scratch;
  // PCM frame 3 starts at sample 3 * 2048 = 6144; coded audio, video and timecode read a single
  // sample.
  const std::uint64_t first = pcm ? frame * kPcmBlockSamples : sample;
  if (ReadBlock(handler, first, pcm ? kPcmBlockSamples : 1, scratch) < 0) return false;

  HeaderOf(frame, timescale, r).WriteTo(out.data());
  sizes = FrameDataSizes();
  switch (kind) {
    case kFrameKindVideo: {
      // A distance of 0 marks a key frame. The parameter sets go in front of it, so decoding can
      // start there without any earlier frame.
      if (static_cast<std::int32_t>(r.syncDistance) == 0)
        out.insert(out.end(), parameterSets_.begin(), parameterSets_.end());
      // A four-byte length is as long as a start code and can be overwritten in place. Other
      // length sizes change the byte count, so the units are rebuilt straight into out.
      if (nalLengthSize_ == 4) {
        if (!scratch.empty()) ConvertToStartCodes(scratch.data(), static_cast<std::uint32_t>(scratch.size()));
        out.insert(out.end(), scratch.begin(), scratch.end());
      } else if (!scratch.empty()) {
        AppendAsStartCodes(scratch.data(), scratch.size(), nalLengthSize_, out);
      }
      sizes.field[1] = out.size();
      break;
    }
    case kFrameKindAudio:
      // 24-bit PCM is handed on as its top 16 bits, as the pin announces it.
      if (audio_.sampleEntryType == kIpcm && bitsPerSample_ == 24)
        AppendTopTwoBytes(scratch.data(), scratch.size(), 3, out);
      else
        out.insert(out.end(), scratch.begin(), scratch.end());
      // Unlike the video and timecode fields, this one leaves out the header.
      sizes.field[3] = out.size() - kFrameDataHeaderSize;
      break;
    default:
      // Continues the count in big-endian: a stored 1000 with 100 frames past becomes 1100. A
      // sample too short to hold a number is passed on unchanged.
      if (scratch.size() >= kTimecodeSampleSize && framesPast != 0) {
        const std::uint32_t value = hlx::bytes::LoadBE32(scratch.data());
        PutBE32(scratch.data(), static_cast<std::uint32_t>(value + framesPast));
      }
      out.insert(out.end(), scratch.begin(), scratch.end());
      sizes.field[7] = out.size();
      break;
  }
  return true;
}

// Coded audio needs its largest record. For PCM the bytes of one sample are multiplied by the
// block length, then doubled when the class reports more channels than one track has: 2-byte mono
// samples in MP4Wrapper2 give 2 * 2048 * 2 = 8192.
std::uint64_t MP4Wrapper::MaxAudioPayload() {
  YbxMediaDataHandler* audio = GetStreamHandler(kFrameKindAudio);
  if (!audio) return 0;
  const std::uint64_t largest = audio->GetLargestRecordSize();
  if (!IsPcm()) return largest;
  YbxMediaStreamInfo* info = audio->GetMediaStreamInfo();
  YbxSampleRecord r;
  // If the first record cannot be read, the largest record size stands in for the size of one
  // sample.
  std::uint64_t each = largest;
  if (info && info->GetRecordBySample(0, &r) && r.sampleCount) each = r.size / r.sampleCount;
  return each * kPcmBlockSamples * (GetAudioChannels() > channels_ ? 2 : 1);
}

// Gives the raw sets and also rebuilds parameterSets_ in start-code form. The list keeps empty
// entries, so positions are fixed: VPS, SPS, PPS for hvc1, otherwise SPS, PPS. The block skips
// empty sets.
void MP4Wrapper::GetParameterSets(std::vector<std::vector<std::uint8_t>>& out) {
  out.clear();
  const bool hevc = video_.sampleEntryType == kHvc1;
  if (hevc) out.push_back(BytesOf(video_.vps));
  out.push_back(BytesOf(video_.sps));
  out.push_back(BytesOf(video_.pps));
  std::vector<std::uint8_t> block;
  if (hevc) AppendSet(block, video_.vps);
  AppendSet(block, video_.sps);
  AppendSet(block, video_.pps);
  parameterSets_ = std::move(block);
}

// Gives exactly one entry, an empty one when there is no audio stream or no sample entry data, so
// callers can read the first element without a size check.
void MP4Wrapper::GetAudioConfig(std::vector<std::vector<std::uint8_t>>& out) {
  out.clear();
  if (!HasAudio() || !audio_.buffer.data) {
    out.emplace_back();
    return;
  }
  const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(audio_.buffer.size, SIZE_MAX));
  out.push_back(AudioDecoderConfig(audio_.buffer.data, size));
}

BasicTimecodeInfo& MP4Wrapper::GetTimecodeInfo(BasicTimecodeInfo& out) {
  out = timecode_;
  return out;
}

BasicVideoInfo& MP4Wrapper::GetVideoInfo(BasicVideoInfo& out) {
  out = video_;
  return out;
}

std::uint32_t MP4Wrapper::GetMaxVideoSampleSize() {
  YbxMediaDataHandler* video = GetStreamHandler(kFrameKindVideo);
  return video ? video->GetLargestRecordSize() : 0;
}

// The distance is read as a signed offset: frame 37 with -7 gives 30. A frame past the end counts
// as the last one, and a missing record or a negative result gives 0.
std::uint64_t MP4Wrapper::GetKeyFrameAtOrBefore(std::uint64_t frame) {
  if (frameCount_ != 0 && frame >= frameCount_) frame = frameCount_ - 1;
  YbxSampleRecord r;
  if (!videoInfo_ || !videoInfo_->GetRecordBySample(frame, &r)) return 0;
  const std::int64_t start = static_cast<std::int64_t>(frame) + static_cast<std::int32_t>(r.syncDistance);
  return start < 0 ? 0 : static_cast<std::uint64_t>(start);
}

// Walks record by record from the following frame until a key frame or the first unreadable
// record, so the cost grows with the distance. On false, out is untouched, which
// GetKeyFrameAfterStep relies on.
bool MP4Wrapper::GetNextKeyFrame(std::uint64_t frame, std::uint64_t* out) {
  if (!videoInfo_) return false;
  for (std::uint64_t f = frame + 1;; ++f) {
    YbxSampleRecord r;
    if (!videoInfo_->GetRecordBySample(f, &r)) return false;
    if (static_cast<std::int32_t>(r.syncDistance) == 0) {
      if (out) *out = f;
      return true;
    }
  }
}

// With key frames every 30 frames, frame 10 and step 40 give 60. Step 5 finds 30 from both
// positions, so it moves one key frame further, also to 60. When no key frame follows frame +
// step, the answer is frame itself.
std::uint64_t MP4Wrapper::GetKeyFrameAfterStep(std::uint64_t frame, std::uint64_t step) {
  std::uint64_t a = frame;
  std::uint64_t b = frame;
  GetNextKeyFrame(frame, &a);
  GetNextKeyFrame(frame + step, &b);
  if (a != b) return b;
  std::uint64_t c = b;
  GetNextKeyFrame(b, &c);
  return c;
}

// Assumes groups of constant length and appends to out without clearing it. The first frame of the
// next group is included: length 15 and frame 37 give 30 to 45, 16 entries. The end is not limited
// to the clip's frame count.
void MP4Wrapper::GetIPBGroupToFrame(std::uint64_t frame, std::vector<std::uint64_t>& out) {
  const std::uint64_t g = gopLength_;
  if (g == 0) {
    TraceEntry(1, "MP4Wrapper::GetIPBGroupToFrame[%d]", __LINE__);
    return;
  }
  const std::uint64_t start = frame - frame % g;
  TraceEntry(0, "MP4Wrapper::GetIPBGroupToFrame[%d]", __LINE__);
  for (std::uint64_t f = start; f <= start + g; ++f) {
    TraceEntry(0, "MP4Wrapper::GetIPBGroupToFrame[%d]", __LINE__);
    out.push_back(f);
  }
}

std::uint32_t GetVideoKindCode(const BasicVideoInfo& info) {
  if (info.tag4026Mode == 0) return 1;
  if (info.tag4026Mode != 2) return 0;
  if (info.setting3 == 131) return 2;
  if (info.setting3 == 130) return 3;
  return 0;
}

std::uint32_t MP4Wrapper::GetGOPKind() { return GetVideoKindCode(video_); }

// Transfer kind 3 counts only with primaries 1 or 2, while transfer kind 5 counts with primaries
// 1, 2 or 3.
bool MP4Wrapper::IsLogRecording() {
  const int primaries = video_.GetColorPrimariesKind();
  const int transfer = video_.GetTransferKind();
  if ((primaries == 1 || primaries == 2) && (transfer == 3 || transfer == 5)) return true;
  return primaries == 3 && transfer == 5;
}

bool MP4Wrapper::ConvertToStartCodes(std::uint8_t* buffer, std::uint32_t size) {
  // The namespace is needed: the member hides the free function, and an unqualified call would
  // call itself without end.
  return tvrflts::ConvertToStartCodes(buffer, size);
}

// ---- MP4Wrapper2 ----

MP4Wrapper2::~MP4Wrapper2() = default;

// The first sound stream keeps the usual key, so the inherited audio lookups still find it. The
// small numbers cannot collide with the four-letter type codes.
bool MP4Wrapper2::LoadWithPath(std::u16string path) {
  std::uint32_t sounds = 0;
  return OpenStreams(path, [&sounds](std::uint32_t type) {
    if (type != kSoun) return type;
    const std::uint32_t n = sounds++;
    return n == 0 ? kSoun : n;  // the second to fourth under 1, 2 and 3
  });
}

// Kinds other than audio go to the base class. Audio needs both tracks, a record for the frame in
// each and a PCM sample entry; otherwise the call fails.
bool MP4Wrapper2::GetFrameData(std::uint64_t frame, std::vector<std::uint8_t>& out, FrameDataSizes& sizes,
                               std::uint32_t kind) {
  if (kind != kFrameKindAudio) return MP4Wrapper::GetFrameData(frame, out, sizes, kind);
  YbxMediaDataHandler* firstTrack = HandlerByKey(kSoun);
  // Key 1 is the second sound stream, as filed by LoadWithPath.
  YbxMediaDataHandler* secondTrack = HandlerByKey(1);
  if (!firstTrack || !secondTrack) return false;
  YbxMediaStreamInfo* firstInfo = firstTrack->GetMediaStreamInfo();
  YbxMediaStreamInfo* secondInfo = secondTrack->GetMediaStreamInfo();
  YbxSampleRecord r;
  YbxSampleRecord r2;
  if (!firstInfo || !secondInfo || !firstInfo->GetRecordBySample(frame, &r) ||
      !secondInfo->GetRecordBySample(frame, &r2))
    return false;
  if (!IsPcm()) return false;
  std::vector<std::uint8_t> a;
  std::vector<std::uint8_t> b;
  if (ReadBlock(firstTrack, frame * kPcmBlockSamples, kPcmBlockSamples, a) < 0 ||
      ReadBlock(secondTrack, frame * kPcmBlockSamples, kPcmBlockSamples, b) < 0)
    return false;
  out.assign(kFrameDataHeaderSize, 0);
  HeaderOf(frame, firstInfo->GetTimeScale(), r).WriteTo(out.data());
  // The sample width is passed in bytes, 16 bits becoming 2, so that whole samples of the two
  // tracks alternate.
  if (!AppendInterleavedPcm(a.data(), a.size(), b.data(), b.size(), GetAudioBitsPerSample() / 8, out)) return false;
  sizes = FrameDataSizes();
  sizes.field[3] = out.size() - kFrameDataHeaderSize;
  return true;
}

// ---- StreamManager ----

StreamManager::~StreamManager() = default;

// A separate analysis counts the audio streams before the wrapper is made, because the count
// decides its class. If that analysis fails, the plain wrapper is used.
bool StreamManager::LoadWithPath(const std::u16string& path) {
  if (path.empty()) return false;
  path_ = path;
  std::unique_ptr<PNXInformationManager2> manager(PNXInformationManagerDLL::CreateManager2(path.c_str()));
  const bool four = manager && manager->Analyze() && manager->GetAudioStreamCount() == 4;
  CUSharedPtr<MP4Wrapper> wrapper(four ? new (std::nothrow) MP4Wrapper2 : new (std::nothrow) MP4Wrapper);
  // Stored before loading, so after a failed load the getters answer from the new wrapper and not
  // from the previous clip.
  wrapper_ = wrapper;
  return wrapper_ && wrapper_->LoadWithPath(path);
}

// Expands to two statements and must be the whole body of a function: the lock has to live until
// the forwarded call has returned. The fallback is the answer before the first load.
#define TVR_FORWARD(call, fallback) \
  CUAutoLock hold(static_cast<CULockAbstract*>(this)); \
  return wrapper_ ? wrapper_->call : (fallback)

std::uint64_t StreamManager::GetSampleCount(std::uint32_t kind) { TVR_FORWARD(GetSampleCount(kind), 0); }
std::uint32_t StreamManager::GetVideoWidth() { TVR_FORWARD(GetVideoWidth(), 0u); }
std::uint32_t StreamManager::GetVideoHeight() { TVR_FORWARD(GetVideoHeight(), 0u); }
std::uint32_t StreamManager::GetReservedValue() { TVR_FORWARD(GetReservedValue(), 0xFFFFFFFFu); }
std::uint32_t StreamManager::GetAudioChannels() { TVR_FORWARD(GetAudioChannels(), 0u); }
std::uint32_t StreamManager::GetAudioSampleRate() { TVR_FORWARD(GetAudioSampleRate(), 0u); }
std::uint32_t StreamManager::GetAudioBitsPerSample() { TVR_FORWARD(GetAudioBitsPerSample(), 0u); }
std::uint64_t StreamManager::GetDecodeStartFrame(std::uint64_t frame) {
  TVR_FORWARD(GetDecodeStartFrame(frame), std::uint64_t{0});
}
bool StreamManager::GetNextKeyFrame(std::uint64_t frame, std::uint64_t* out) {
  TVR_FORWARD(GetNextKeyFrame(frame, out), false);
}
bool StreamManager::GetFrameData(std::uint64_t frame, std::vector<std::uint8_t>& out, FrameDataSizes& sizes,
                                 std::uint32_t kind) {
  TVR_FORWARD(GetFrameData(frame, out, sizes, kind), false);
}
#undef TVR_FORWARD

// Written out because an empty manager must also store 0 through out, which a fallback expression
// would not do.
std::uint64_t* StreamManager::GetFrameRate(std::uint64_t* out) {
  CUAutoLock hold(static_cast<CULockAbstract*>(this));
  if (wrapper_) return wrapper_->GetFrameRate(out);
  if (out) *out = 0;
  return out;
}

}  // namespace tvrflts
