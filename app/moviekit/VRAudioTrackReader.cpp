/*
 * Delivers a track's audio as bytes, by record or by range of sample frames, and decodes AAC on
 * the way. Initialize reads the sound description and sets two function pointers by its type: PCM
 * goes through small forwarders to the reader's own ReadRange and ReadFrame, 'mp4a' to the free
 * functions ReadAACRange and ReadAACFrame. The AAC path carries state from call to call in the
 * decoder, nextPosition and nextSampleIndex: a read that starts where the last one ended goes on,
 * another one flushes and seeks. The pair readers check that two mono tracks match, then
 * interleave their samples into stereo records. Stored records pass through the shared buffer
 * m_scratch, so each read overwrites what the one before left there.
 */
#include "app/moviekit/VRAudioTrackReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "libs/codec/HLXAACAudioDecoder.h"
#include "libs/container/YbxDescriptor.h"
#include "libs/container/YbxDescriptorFactory.h"
#include "libs/container/YbxMp4MediaStreamInfo.h"
#include "libs/container/YbxStreamInfoByKind.h"

namespace {

// Packs the first character into the top byte, so "mp4a" gives 0x6D703461. The array of five takes
// exactly four characters and the closing zero; a literal of another length does not compile.
// Going through uint8_t keeps a character above 0x7F from spreading its sign into the higher
// bytes.
constexpr std::uint32_t FourCC(const char (&code)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[3]));
}

// Types whose records are handed out as stored, without a decoder. LoadSoundDescription also
// corrects the sample size for these types alone.
bool IsPcm(std::uint32_t type) {
  return type == FourCC("in24") || type == FourCC("ipcm") || type == FourCC("sowt") || type == FourCC("twos");
}

// For sizes passed on as signed 32-bit values: 3,000,000,000 becomes 2,147,483,647, where a plain
// cast would turn negative.
std::int32_t ClampToInt32(std::uint64_t value) {
  return value > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(value);
}

// A plain function, so that its address fits the same pointer as ReadAACRange; the address of a
// member function would not.
bool CallReadRange(VRAudioTrackReader* reader, std::int64_t position, std::int64_t count, std::uint8_t* output,
                   std::int64_t outputSize) {
  return reader->ReadRange(position, count, output, outputSize);
}

bool CallReadFrame(VRAudioTrackReader* reader, std::uint64_t index, std::uint8_t* output, std::uint32_t capacity,
                   std::int32_t* delivered, std::int64_t* firstFrame) {
  return reader->ReadFrame(index, output, capacity, delivered, firstFrame);
}

// The number of attempts after a decode that produced nothing.
constexpr int kExtraAttempts = 3;

}  // namespace

// An empty pointer stands for both a failed allocation and a track that Initialize refuses. The
// false at the end turns the PCM fallback off, so a type that is neither in IsPcm nor 'mp4a' is
// refused.
CUSharedPtr<VRAudioTrackReader> VRAudioTrackReader::Create(std::shared_ptr<YbxMediaStreamInfo> info,
                                                           std::shared_ptr<YbxMediaDataHandler> data) {
  CUSharedPtr<VRAudioTrackReader> reader(new (std::nothrow) VRAudioTrackReader());
  if (!reader || !reader->Initialize(std::move(info), std::move(data), false)) return {};
  return reader;
}

VRAudioTrackReader::~VRAudioTrackReader() {
  // Initialize creates a decoder for 'mp4a' alone; PCM readers have none to flush.
  if (decoder) decoder->Flush();
}

// Bits are rounded up to whole bytes: 2 channels of 20 bits take 2 * 3 = 6 bytes. Zero means the
// layout is unknown, and ReadRange then refuses to read.
std::uint32_t VRAudioTrackReader::BytesPerFrame() const {
  if (channelCount <= 0 || bitsPerSample <= 0) return 0;
  return static_cast<std::uint32_t>(channelCount) * static_cast<std::uint32_t>((bitsPerSample + 7) / 8);
}

bool VRAudioTrackReader::LoadSoundDescription() {
  // The descriptor is kept in the reader because Initialize later takes the raw sample description
  // from it for the decoder.
  descriptor.reset(streamInfo->CreateDescriptor(0));
  if (!descriptor) return false;
  auto* sound = dynamic_cast<YbxSoundDescriptor*>(descriptor->QueryKind(kYbxKindSound));
  if (sound == nullptr) return false;
  YbxVAR type;
  if (descriptor->GetProperty(kYbxPropSampleEntryType, type, 0, nullptr)) codecType = type.GetUInt32();
  bitsPerSample = sound->GetSampleSize();
  // The sample-size field of a version 1 entry says 16 whatever is stored;
  // its bytes per sample (of one channel) tell the stored size. A version 0
  // entry's field is the size (8 for 8-bit 'twos').
  if (IsPcm(codecType)) {
    // A 24-bit track whose field says 16 reports 3 bytes here and ends up with 24 bits. Zero, or
    // more than 4 bytes, leaves the field's own value in place.
    const std::uint32_t bytes = sound->GetBytesPerSample();
    if (bytes > 0 && bytes <= 4) bitsPerSample = static_cast<std::int32_t>(bytes * 8);
  }
  channelCount = sound->GetChannelCount();
  YbxRatio rate;
  sound->GetSampleRate(&rate);
  // Whole division drops a fraction of a hertz; a zero denominator gives rate 0 instead of a
  // division by zero.
  sampleRate = rate.denominator != 0 ? static_cast<std::int32_t>(rate.numerator / rate.denominator) : 0;
  return true;
}

// The stream must be stored before LoadSoundDescription, which reads from it, and the codec type
// must be known before the read functions are chosen. With pcmFallback an unlisted type is read as
// PCM instead of being refused.
bool VRAudioTrackReader::Initialize(std::shared_ptr<YbxMediaStreamInfo> info,
                                    std::shared_ptr<YbxMediaDataHandler> data, bool pcmFallback) {
  if (!info || !data) return false;
  streamInfo = std::move(info);
  dataHandler = std::move(data);
  sampleDuration = static_cast<std::int64_t>(dataHandler->GetSampleDuration(0));
  timeScale = dataHandler->GetTimeScale();
  const std::uint64_t records = streamInfo->GetRecordCount();
  // A count that does not fit the signed field is taken as an empty track, so the read functions
  // find no valid index in it.
  sampleCount = records > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                    ? 0
                    : static_cast<std::int64_t>(records);
  maxSampleSize = dataHandler->GetLargestRecordSize();
  if (!LoadSoundDescription()) return false;
  if (IsPcm(codecType)) {
    readRange = &CallReadRange;
    readFrame = &CallReadFrame;
    return true;
  }
  if (codecType == FourCC("mp4a")) {
    readRange = &ReadAACRange;
    readFrame = &ReadAACFrame;
    decoder.reset(HLXAACAudioDecoder::CreateDecoder());
    if (!decoder) return false;
    YbxVAR stored;
    if (!descriptor->GetProperty(kYbxPropRawSampleDescription, stored, 0, nullptr)) return false;
    const YbxValueCell* cell = stored.Cell();
    if (cell->kind != kYbxKindBytes || cell->bytes == nullptr) return false;
    // The product is formed in 64 bits and then checked, since the decoder takes a 32-bit length:
    // 4,294,967,296 bytes are refused here, where a cast would have made them 0.
    const std::uint64_t size = static_cast<std::uint64_t>(cell->elementSize) * cell->count;
    if (size == 0 || size > 0xFFFFFFFFu) return false;
    return decoder->Initialize(cell->bytes, static_cast<std::uint32_t>(size), nullptr, nullptr);
  }
  if (!pcmFallback) return false;
  readRange = &CallReadRange;
  readFrame = &CallReadFrame;
  return true;
}

// Position 0 with record 0 is the state of a fresh start, so a following AAC read at 0 counts as a
// continuation and needs no second flush.
void VRAudioTrackReader::ResetDecoder() {
  nextPosition = 0;
  nextSampleIndex = 0;
  if (decoder) decoder->Flush();
}

// The buffer only grows, up to the track's largest record. Success implies at least one byte; an
// empty record counts as a failure, as do a failed read and a failed allocation.
bool VRAudioTrackReader::ReadRecordToScratch(std::uint64_t index, std::uint32_t* size) {
  try {
    if (m_scratch.size() < maxSampleSize) m_scratch.resize(maxSampleSize);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (m_scratch.empty()) return false;
  *size = 0;
  return dataHandler->ReadRecord(index, m_scratch.data(), ClampToInt32(m_scratch.size()), size) && *size > 0;
}

// Hands out one stored record unchanged. The size from the stream's tables is checked against the
// block before anything is read into it.
bool VRAudioTrackReader::ReadFrame(std::uint64_t index, std::uint8_t* output, std::uint32_t capacity,
                                   std::int32_t* delivered, std::int64_t* firstFrame) {
  if (output == nullptr || delivered == nullptr || capacity == 0) return false;
  // A negative count is raised to 0 first; cast directly, -1 would become a huge limit and let any
  // index through.
  if (index >= static_cast<std::uint64_t>(std::max<std::int64_t>(sampleCount, 0))) return false;
  YbxSampleRecord record;
  if (!streamInfo->GetRecordByIndex(index, &record)) return false;
  // The record must fit the block it is read into.
  if (record.size > capacity) return false;
  std::uint32_t size = 0;
  if (!dataHandler->ReadRecord(index, output, ClampToInt32(capacity), &size)) return false;
  *delivered = static_cast<std::int32_t>(size);
  if (firstFrame != nullptr) *firstFrame = static_cast<std::int64_t>(record.firstSample);
  return true;
}

// Walks record by record from the one that holds `position`, a sample frame number. The amount
// delivered follows from outputSize; count is only range-checked. With 4-byte frames and records
// of 1024 frames, position 1500 and 4096 bytes: the record at 1024 is entered at (1500 - 1024) * 4
// = 1904 and gives 2192 bytes, the record at 2048 gives the other 1904.
bool VRAudioTrackReader::ReadRange(std::int64_t position, std::int64_t count, std::uint8_t* output,
                                   std::int64_t outputSize) {
  if (position < 0 || count < 0 || position > std::numeric_limits<std::int64_t>::max() - count) return false;
  if (output == nullptr || outputSize < 0) return false;
  const std::uint32_t frameBytes = BytesPerFrame();
  if (frameBytes == 0) return false;
  std::int64_t left = outputSize;
  std::uint64_t frame = static_cast<std::uint64_t>(position);
  const std::uint64_t totalFrames = streamInfo->GetSampleCount();
  while (left > 0 && frame < totalFrames) {
    YbxSampleRecord record;
    // A record without samples would keep the loop from advancing, and one that starts after
    // `frame` would make the unsigned subtraction below wrap.
    if (!streamInfo->GetRecordBySample(frame, &record) || record.sampleCount == 0 || record.firstSample > frame) {
      return false;
    }
    std::uint32_t size = 0;
    if (!ReadRecordToScratch(record.position, &size)) return false;
    const std::uint64_t skip = (frame - record.firstSample) * frameBytes;
    // The record holds fewer bytes than its place in the tables calls for, so there is nothing to
    // copy at this position.
    if (skip >= size) return false;
    const std::uint64_t take = std::min<std::uint64_t>(size - skip, static_cast<std::uint64_t>(left));
    std::memcpy(output, m_scratch.data() + skip, static_cast<std::size_t>(take));
    output += take;
    left -= static_cast<std::int64_t>(take);
    // Continues at the start of the next record, so only the first record of a range is entered in
    // its middle.
    frame = record.firstSample + record.sampleCount;
  }
  // Past the end of the track the range is silence.
  if (left > 0) std::memset(output, 0, static_cast<std::size_t>(left));
  return true;
}

// True with *produced at 0 is a normal outcome: the decoder took the record but has no output yet.
// Callers therefore test both the result and the count.
bool VRAudioTrackReader::DecodeStored(std::uint64_t index, std::uint8_t* output, std::uint32_t capacity,
                                      std::uint32_t* produced) {
  std::uint32_t size = 0;
  if (!ReadRecordToScratch(index, &size)) return false;
  *produced = 0;
  return decoder->DecodeAndFetch(0, m_scratch.data(), size, output, capacity, produced);
}

bool VRAudioTrackReader::Drain(std::uint8_t* output, std::uint32_t capacity, std::uint32_t* produced) {
  *produced = 0;
  // No input goes in; the call only fetches output the decoder still holds.
  return decoder->DecodeAndFetch(0, nullptr, 0, output, capacity, produced);
}

// k is the AAC frame wanted, a the next record to feed; they drift apart when the decoder needs
// more than one record before it gives output. If frame 0 takes records 0 and 1, the state left is
// nextPosition 1 and nextSampleIndex 2, and a call for frame 1 goes on with record 2. nextPosition
// counts AAC frames here.
bool ReadAACFrame(VRAudioTrackReader* r, std::uint64_t k, std::uint8_t* o, std::uint32_t n, std::int32_t* z,
                  std::int64_t* firstFrame) {
  if (r == nullptr || o == nullptr || z == nullptr || !r->decoder) return false;
  const std::uint64_t count = static_cast<std::uint64_t>(std::max<std::int64_t>(r->sampleCount, 0));
  std::uint64_t a = 0;
  bool seek = false;
  if (k == r->nextPosition) {
    a = r->nextSampleIndex;
  } else {
    r->nextPosition = 0;
    r->nextSampleIndex = 0;
    r->decoder->Flush();
    a = k;
    seek = true;
  }
  std::uint32_t produced = 0;
  // Each successful return passes through here, even with 0 bytes, so that a call for k + 1
  // continues without a flush. The first sample frame is computed, not looked up: frame 3 with a
  // duration of 1024 starts at 3072.
  auto finish = [&](std::uint32_t size) {
    *z = static_cast<std::int32_t>(size);
    if (firstFrame != nullptr) *firstFrame = static_cast<std::int64_t>(k) * r->sampleDuration;
    r->nextPosition = k + 1;
    r->nextSampleIndex = a;
    return true;
  };
  if (k >= count) {
    // Silence past the end, no more than the block holds.
    std::memset(o, 0, std::min<std::uint32_t>(n, VRAudioTrackReader::kAACFrameBytes));
    return finish(0);
  }
  // Set to 1 when the frame before k went in but nothing came out: the next output then counts as
  // that frame's and is dropped. For k = 10, record 9 gives nothing, the output after record 10 is
  // dropped, and the output after record 11 is returned.
  int discard = 0;
  if (seek && k > 0) {
    // The decoder needs the frame before to produce frame k correctly.
    if (!r->DecodeStored(k - 1, o, n, &produced)) return false;
    discard = 1;
    if (produced > 0) discard = 0;  // its output is dropped at once
  }
  std::uint32_t size = 0;
  // Reading and decoding are separate steps here, unlike in DecodeStored, because they fail
  // differently: an unreadable record ends in a drain and a successful return, a failed decode
  // returns false. The index a stays put, so the next frame in sequence tries this record again.
  if (!r->ReadRecordToScratch(a, &size)) {
    if (!r->Drain(o, n, &produced)) return false;
    return finish(produced);
  }
  ++a;
  produced = 0;
  if (!r->decoder->DecodeAndFetch(0, r->m_scratch.data(), size, o, n, &produced)) return false;
  if (produced > 0) {
    if (discard == 0) return finish(produced);
    discard = 0;
  }
  // Feeds further records while there are some, then drains. One attempt may go to the output that
  // is dropped after a seek.
  for (int attempt = 0; attempt < kExtraAttempts; ++attempt) {
    bool ok = false;
    if (a < count) {
      ok = r->DecodeStored(a, o, n, &produced);
      ++a;
    } else {
      ok = r->Drain(o, n, &produced);
    }
    // A failure at this stage is not passed on: the frame counts as delivered with 0 bytes and the
    // position still moves on.
    if (!ok) return finish(0);
    if (produced > 0) {
      if (discard == 0) return finish(produced);
      discard = 0;
    }
  }
  return finish(0);
}

// Fills s bytes in three stages: the rest of the frame that holds p, whole frames decoded straight
// into the output, and a last piece by way of a temporary frame. Here nextPosition counts sample
// frames, and c decides where the next call must start to count as a continuation.
bool ReadAACRange(VRAudioTrackReader* r, std::int64_t p, std::int64_t c, std::uint8_t* o, std::int64_t s) {
  if (r == nullptr || o == nullptr || !r->decoder) return false;
  if (p < 0 || c < 0 || p > std::numeric_limits<std::int64_t>::max() - c || s < 0) return false;
  const std::uint64_t count = static_cast<std::uint64_t>(std::max<std::int64_t>(r->sampleCount, 0));
  YbxSampleRecord first;
  // The duration of record 0 is used as the frame length of the whole track; zero is refused
  // because it divides p below.
  if (!r->streamInfo->GetRecordByIndex(0, &first) || first.duration == 0) return false;
  const std::uint64_t f = first.duration;  // sample frames per AAC frame
  const std::uint32_t frameBytes = 4;      // decoded output: 16-bit stereo
  std::uint64_t i = 0;
  if (static_cast<std::uint64_t>(p) == r->nextPosition) {
    i = r->nextSampleIndex;
  } else {
    r->nextPosition = 0;
    r->nextSampleIndex = 0;
    r->decoder->Flush();
    i = static_cast<std::uint64_t>(p) / f;
  }
  // Sample frames to leave out at the start: p = 2500 with f = 1024 starts at record 2 with m =
  // 452, which is 1808 bytes.
  const std::uint64_t m = static_cast<std::uint64_t>(p) % f;
  if (i >= count) {
    std::memset(o, 0, static_cast<std::size_t>(s));
    return true;
  }
  std::vector<std::uint8_t> frame(VRAudioTrackReader::kAACFrameBytes);
  std::uint32_t produced = 0;
  // One step of input shared by all the stages: feeds record i and moves on, or drains once the
  // records are used up. The result size is left in `produced`.
  auto next = [&](std::uint8_t* out, std::uint32_t capacity) {
    if (i < count) {
      const bool ok = r->DecodeStored(i, out, capacity, &produced);
      ++i;
      return ok;
    }
    return r->Drain(out, capacity, &produced);
  };
  if (!next(frame.data(), static_cast<std::uint32_t>(frame.size()))) return false;
  // After a flush the decoder may take records before it gives output; four steps in all without a
  // byte make the read fail.
  for (int attempt = 0; produced == 0 && attempt < kExtraAttempts; ++attempt) {
    if (!next(frame.data(), static_cast<std::uint32_t>(frame.size()))) return false;
  }
  if (produced == 0) return false;
  // Limited to what was produced, so that the unsigned subtraction in the next line cannot wrap.
  const std::uint64_t skip = std::min<std::uint64_t>(m * frameBytes, produced);
  std::uint64_t take = std::min<std::uint64_t>(produced - skip, static_cast<std::uint64_t>(s));
  std::memcpy(o, frame.data() + skip, static_cast<std::size_t>(take));
  o += take;
  s -= static_cast<std::int64_t>(take);
  // Decodes in place only while more than a full frame of room is left; the remainder goes through
  // `frame`, so a decoded frame larger than the remainder is not written past the end.
  while (s > static_cast<std::int64_t>(VRAudioTrackReader::kAACFrameBytes)) {
    // Taken before next() advances i: feeding the last record without output must still be
    // followed by a drain, and only an empty drain ends the loop.
    const bool draining = i >= count;
    if (!next(o, ClampToInt32(static_cast<std::uint64_t>(s)))) return false;
    if (produced == 0 && draining) break;
    o += produced;
    s -= produced;
  }
  if (s >= 1) {
    // Tells whether next() used up a record; a drain leaves i alone, and then there is no record
    // to step back to.
    const std::uint64_t before = i;
    if (!next(frame.data(), static_cast<std::uint32_t>(frame.size()))) return false;
    if (produced > s) {
      std::memcpy(o, frame.data(), static_cast<std::size_t>(s));
      o += s;
      s = 0;
      // Only part of the frame was used. With 1000 of 4096 bytes taken, the record is fed again by
      // a continuing call, which skips those 250 sample frames through m.
      if (i > before) i -= 1;  // decoded again by the next call
    } else {
      std::memcpy(o, frame.data(), produced);
      o += produced;
      s -= produced;
    }
  }
  if (s > 0) std::memset(o, 0, static_cast<std::size_t>(s));
  r->nextPosition = static_cast<std::uint64_t>(p + c);
  r->nextSampleIndex = i;
  return true;
}

// ---- stereo pairs ----

namespace {

struct SoundFacts {
  std::uint32_t type = 0;
  std::int32_t bits = 0;
  std::int32_t channels = 0;
  std::int32_t rate = 0;
};

// Reads the same description as LoadSoundDescription but without a reader, so that two tracks can
// be compared before either is taken on. The bits are the entry's plain field, without the PCM
// correction, and the descriptor is freed on return.
bool ReadSoundFacts(YbxMediaStreamInfo& info, SoundFacts* facts) {
  std::unique_ptr<YbxDescriptor> descriptor(info.CreateDescriptor(0));
  if (!descriptor) return false;
  auto* sound = dynamic_cast<YbxSoundDescriptor*>(descriptor->QueryKind(kYbxKindSound));
  if (sound == nullptr) return false;
  YbxVAR type;
  if (descriptor->GetProperty(kYbxPropSampleEntryType, type, 0, nullptr)) facts->type = type.GetUInt32();
  facts->bits = sound->GetSampleSize();
  facts->channels = sound->GetChannelCount();
  YbxRatio rate;
  sound->GetSampleRate(&rate);
  facts->rate = rate.denominator != 0 ? static_cast<std::int32_t>(rate.numerator / rate.denominator) : 0;
  return true;
}

template <class Pair>
CUSharedPtr<VRAudioTrackReader> MakePair(std::shared_ptr<YbxMediaStreamInfo> firstInfo,
                                         std::shared_ptr<YbxMediaDataHandler> firstData,
                                         std::shared_ptr<YbxMediaStreamInfo> secondInfo,
                                         std::shared_ptr<YbxMediaDataHandler> secondData) {
  // A derived type can construct Pair even where its constructor is protected, which this free
  // function could not do directly.
  struct Made : Pair {};
  CUSharedPtr<Pair> pair(new (std::nothrow) Made());
  if (!pair || !pair->InitializePair(std::move(firstInfo), std::move(firstData), std::move(secondInfo),
                                     std::move(secondData))) {
    return {};
  }
  return CUSharedPtr<VRAudioTrackReader>(pair);
}

}  // namespace

CUSharedPtr<VRAudioTrackReader> VRAudioTrackReader2::Create(std::shared_ptr<YbxMediaStreamInfo> firstInfo,
                                                            std::shared_ptr<YbxMediaDataHandler> firstData,
                                                            std::shared_ptr<YbxMediaStreamInfo> secondInfo,
                                                            std::shared_ptr<YbxMediaDataHandler> secondData) {
  return MakePair<VRAudioTrackReader2>(std::move(firstInfo), std::move(firstData), std::move(secondInfo),
                                       std::move(secondData));
}

CUSharedPtr<VRAudioTrackReader> VRRAWAudioTrackReader2::Create(std::shared_ptr<YbxMediaStreamInfo> firstInfo,
                                                               std::shared_ptr<YbxMediaDataHandler> firstData,
                                                               std::shared_ptr<YbxMediaStreamInfo> secondInfo,
                                                               std::shared_ptr<YbxMediaDataHandler> secondData) {
  return MakePair<VRRAWAudioTrackReader2>(std::move(firstInfo), std::move(firstData), std::move(secondInfo),
                                          std::move(secondData));
}

VRAudioTrackReader2::~VRAudioTrackReader2() = default;
VRRAWAudioTrackReader2::~VRRAWAudioTrackReader2() = default;

// Interleaving works on fixed-size samples, so AAC is ruled out; other types are left to
// Initialize and the sample-size check.
bool VRAudioTrackReader2::AcceptsType(std::uint32_t type) const { return type != FourCC("mp4a"); }

bool VRRAWAudioTrackReader2::AcceptsType(std::uint32_t type) const {
  return type == FourCC("sowt") || type == FourCC("in24");
}

// Compares both tracks before it changes the reader, then initializes from the first and doubles
// the figures that describe a stereo record. The second track contributes only its data handler;
// timing and layout come from the first.
bool VRAudioTrackReader2::InitializePair(std::shared_ptr<YbxMediaStreamInfo> firstInfo,
                                         std::shared_ptr<YbxMediaDataHandler> firstData,
                                         std::shared_ptr<YbxMediaStreamInfo> secondInfo,
                                         std::shared_ptr<YbxMediaDataHandler> secondData) {
  if (!firstInfo || !firstData || !secondInfo || !secondData) return false;
  // One index has to address matching records in both tracks, so timing, record count and largest
  // size must agree. Single records can still differ in size, which ReadFrame checks.
  if (firstData->GetSampleDuration(0) != secondData->GetSampleDuration(0) ||
      firstData->GetTimeScale() != secondData->GetTimeScale() ||
      firstInfo->GetRecordCount() != secondInfo->GetRecordCount() ||
      firstData->GetLargestRecordSize() != secondData->GetLargestRecordSize()) {
    return false;
  }
  SoundFacts a, b;
  if (!ReadSoundFacts(*firstInfo, &a) || !ReadSoundFacts(*secondInfo, &b)) return false;
  if (a.type != b.type || a.bits != b.bits || a.channels != b.channels || a.rate != b.rate) return false;
  if (!AcceptsType(a.type) || a.channels != 1) return false;
  // The pointers are copied here, not moved, because firstData is still needed below.
  if (!Initialize(firstInfo, firstData, PcmFallback())) return false;
  // Interleaving needs whole bytes per sample: 16 or 24 bits.
  if (bitsPerSample != 16 && bitsPerSample != 24) return false;
  // Keeps the doubling within 32 bits: 0x7FFFFFFF * 2 is 0xFFFFFFFE.
  if (maxSampleSize > 0x7FFFFFFFu) return false;
  firstDataHandler = std::move(firstData);
  secondDataHandler = std::move(secondData);
  maxSampleSize *= 2;
  channelCount *= 2;
  return true;
}

// Reads the same record from both tracks and alternates their samples, the first track's leading.
// With 24 bits and 6 bytes from each track, b is 3 and samples is 2, so 12 bytes come out. Bytes
// beyond the last whole sample are dropped.
bool VRAudioTrackReader2::ReadFrame(std::uint64_t index, std::uint8_t* output, std::uint32_t capacity,
                                    std::int32_t* delivered, std::int64_t* firstFrame) {
  if (output == nullptr || delivered == nullptr) return false;
  if (index >= static_cast<std::uint64_t>(std::max<std::int64_t>(sampleCount, 0))) return false;
  // InitializePair doubled the size for the stereo record; half of it is the largest record of one
  // track.
  const std::uint32_t half = maxSampleSize / 2;
  try {
    m_scratch.assign(half, 0);
    m_second.assign(half, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (half == 0) return false;
  std::uint32_t s1 = 0, s2 = 0;
  if (!firstDataHandler->ReadRecord(index, m_scratch.data(), ClampToInt32(half), &s1)) return false;
  if (!secondDataHandler->ReadRecord(index, m_second.data(), ClampToInt32(half), &s2)) return false;
  // Unequal halves cannot be paired sample by sample. The sum is formed in 64 bits, so two large
  // sizes cannot wrap to a value that seems to fit.
  if (s1 != s2 || static_cast<std::uint64_t>(s1) + s2 > capacity) return false;
  const std::uint32_t b = static_cast<std::uint32_t>(bitsPerSample / 8);
  const std::uint32_t samples = s1 / b;
  std::uint8_t* out = output;
  for (std::uint32_t k = 0; k < samples; ++k) {
    std::memcpy(out, m_scratch.data() + k * b, b);
    std::memcpy(out + b, m_second.data() + k * b, b);
    out += 2 * b;
  }
  *delivered = static_cast<std::int32_t>(samples * 2 * b);
  // A record missing from the tables gives 0 here and does not fail the read, since the audio is
  // already in the output.
  if (firstFrame != nullptr) {
    YbxSampleRecord record;
    *firstFrame = streamInfo->GetRecordByIndex(index, &record) ? static_cast<std::int64_t>(record.firstSample) : 0;
  }
  return true;
}
