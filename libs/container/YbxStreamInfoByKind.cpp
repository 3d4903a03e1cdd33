#include "libs/container/YbxStreamInfoByKind.h"

#include "libs/container/YbxBox.h"
#include "libs/container/YbxBytes.h"
#include "libs/container/YbxMediaBox.h"

#include <algorithm>
#include <limits>

using ybx::FourCC;

namespace {

// The AAC encoder delay assumed when no edit list says otherwise, in samples.
constexpr uint32_t kAacEncoderDelay = 2112;

// The most records one track may make: 2^24, above the 10,368,000 frames of
// a 24-hour recording at 120 frames per second. Tables that claim more are
// refused rather than listed.
constexpr uint64_t kMaxTrackRecords = uint64_t{1} << 24;

// Walks the time-to-sample table forward: the sample that holds a time, for
// times that never decrease.
class TimeToSampleCursor {
 public:
  explicit TimeToSampleCursor(const YbxMediaBox& media)
      : entries_(media.timeToSample ? &media.timeToSample->entries : nullptr) {}

  bool Find(uint64_t t, uint64_t* sample, uint64_t* start, uint32_t* delta) {
    if (entries_ == nullptr) return false;
    for (; index_ < entries_->size(); ++index_) {
      const YbxTimeToSampleEntry& e = (*entries_)[index_];
      const uint64_t span = static_cast<uint64_t>(e.sampleCount) * e.sampleDelta;
      if (e.sampleDelta != 0 && t >= startTime_ && t - startTime_ < span) {
        const uint64_t k = (t - startTime_) / e.sampleDelta;
        *sample = firstSample_ + k;
        *start = startTime_ + k * e.sampleDelta;
        *delta = e.sampleDelta;
        return true;
      }
      firstSample_ += e.sampleCount;
      startTime_ += span;
    }
    return false;
  }

 private:
  const std::vector<YbxTimeToSampleEntry>* entries_;
  std::size_t index_ = 0;
  uint64_t firstSample_ = 0;
  uint64_t startTime_ = 0;
};

// The size of each sample, with the per-frame size of a sound table counted
// per audio frame worked out once.
class SampleSizes {
 public:
  explicit SampleSizes(const YbxMediaBox& media) : media_(media) {
    if (media.sampleSizes && media.sampleSizes->sampleSize != 0) constant_ = media.GetSampleSize(0);
  }
  uint64_t Count() const { return media_.sampleSizes ? media_.sampleSizes->sampleCount : 0; }
  bool IsConstant() const { return media_.sampleSizes && media_.sampleSizes->sampleSize != 0; }
  uint32_t Size(uint64_t sample) const {
    if (sample >= Count()) return 0;
    return IsConstant() ? constant_ : media_.sampleSizes->entries[sample];
  }
  // The bytes of `count` samples from `first` on (saturating).
  uint64_t SizeOfRun(uint64_t first, uint64_t count) const {
    if (first >= Count()) return 0;
    count = std::min(count, Count() - first);
    if (IsConstant()) {
      return constant_ != 0 && count > UINT64_MAX / constant_ ? UINT64_MAX : count * constant_;
    }
    uint64_t sum = 0;
    for (uint64_t i = 0; i < count; ++i) sum += media_.sampleSizes->entries[first + i];
    return sum;
  }
  // The most records a walk over these samples can make: one per sample,
  // and, with a constant size, no more than the file holds.
  uint64_t RecordBound(uint64_t dataLimit) const {
    uint64_t bound = Count();
    if (IsConstant() && constant_ != 0) bound = std::min(bound, dataLimit / constant_);
    return bound;
  }

 private:
  const YbxMediaBox& media_;
  uint32_t constant_ = 0;
};

// Walks samples in order through the sample-to-chunk and chunk-offset
// tables: each sample's chunk and file offset. The runs must start at
// chunk 1, rise strictly and hold at least one sample per chunk.
class ChunkWalker {
 public:
  ChunkWalker(const YbxMediaBox& media, const SampleSizes& sizes) : media_(media), sizes_(sizes) {
    if (!media.sampleToChunk || media.sampleToChunk->entries.empty() || !media.chunkOffsets) return;
    const auto& runs = media.sampleToChunk->entries;
    if (runs[0].firstChunk != 1) return;
    for (std::size_t i = 1; i < runs.size(); ++i) {
      if (runs[i].firstChunk <= runs[i - 1].firstChunk) return;
    }
    valid_ = true;
    chunk_ = 0;
    perChunk_ = 0;
  }

  // The next sample: its offset and size; false when the tables cannot
  // place it.
  bool Next(uint64_t* offset, uint32_t* size) {
    if (!valid_) return false;
    if (indexInChunk_ == perChunk_ && !EnterNextChunk()) return false;
    *size = sizes_.Size(sample_);
    const uint64_t chunkOffset = media_.chunkOffsets->entries[chunk_ - 1];
    // An offset past the 64-bit range lies beyond any file.
    *offset = offsetInChunk_ > UINT64_MAX - chunkOffset ? UINT64_MAX : chunkOffset + offsetInChunk_;
    offsetInChunk_ += *size;
    ++indexInChunk_;
    ++sample_;
    return true;
  }

  // Moves on to sample s (not before the next one); false when it cannot.
  // Whole chunks of a run, and the samples of a chunk with a constant size,
  // are passed at once, so a sample far ahead costs no walk to it.
  bool SkipTo(uint64_t s) {
    while (valid_ && sample_ < s) {
      if (indexInChunk_ == perChunk_) {
        if (!EnterNextChunk()) return false;
        const auto& runs = media_.sampleToChunk->entries;
        uint64_t lastOfRun = media_.chunkOffsets->entries.size();
        if (run_ + 1 < runs.size()) lastOfRun = std::min<uint64_t>(lastOfRun, runs[run_ + 1].firstChunk - 1);
        const uint64_t whole = std::min((s - sample_) / perChunk_, lastOfRun > chunk_ ? lastOfRun - chunk_ : 0);
        chunk_ += whole;
        sample_ += whole * perChunk_;
        if (sample_ == s) break;
      }
      const uint64_t k = std::min(s - sample_, perChunk_ - indexInChunk_);
      offsetInChunk_ += sizes_.SizeOfRun(sample_, k);
      indexInChunk_ += k;
      sample_ += k;
    }
    return valid_;
  }

  uint64_t NextSample() const { return sample_; }

 private:
  // Moves to the start of the next chunk, taking the next run when the
  // chunk opens it; false when the tables cannot place the chunk.
  bool EnterNextChunk() {
    const auto& runs = media_.sampleToChunk->entries;
    ++chunk_;
    indexInChunk_ = 0;
    offsetInChunk_ = 0;
    if (run_ + 1 < runs.size() && chunk_ == runs[run_ + 1].firstChunk) ++run_;
    perChunk_ = runs[run_].samplesPerChunk;
    if (perChunk_ == 0 || chunk_ > media_.chunkOffsets->entries.size()) return valid_ = false;
    return true;
  }

  const YbxMediaBox& media_;
  const SampleSizes& sizes_;
  bool valid_ = false;
  std::size_t run_ = 0;
  uint64_t chunk_ = 0;
  uint64_t perChunk_ = 0;
  uint64_t indexInChunk_ = 0;
  uint64_t offsetInChunk_ = 0;
  uint64_t sample_ = 0;
};

// Marks sync samples from the sync-sample table (sample numbers from 1).
class SyncMarker {
 public:
  explicit SyncMarker(const YbxMediaBox& media) : table_(media.syncSamples ? &media.syncSamples->entries : nullptr) {}

  void Mark(uint64_t sample, bool* sync, uint32_t* distance) {
    *sync = true;
    *distance = 0;
    if (table_ == nullptr) return;
    const auto entry = [&](std::size_t k) { return static_cast<int64_t>((*table_)[k]) - 1; };
    const int64_t i = static_cast<int64_t>(sample);
    if (k_ < table_->size() && entry(k_) == i) {
      ++k_;
      return;
    }
    *sync = false;
    if (table_->empty()) return;
    const std::size_t j = k_ ? k_ - 1 : 0;
    if (j < table_->size() && entry(j) <= i) *distance = static_cast<uint32_t>(entry(j) - i);
  }

 private:
  const std::vector<uint32_t>* table_;
  std::size_t k_ = 0;
};

int64_t FirstEditMediaTime(const YbxEditListBox* editList) {
  if (editList == nullptr || editList->Entries().empty()) return 0;
  // An empty edit (-1) shifts nothing.
  return std::max<int64_t>(editList->Entries()[0].mediaTime, 0);
}

// True when one more record of `size` bytes at `offset` lies in the file
// and keeps the list within what the file can hold.
bool FitsInFile(const YbxBaseMediaStreamInfo& info, const YbxMediaBox& media, uint64_t offset, uint64_t size) {
  const uint64_t limit = media.dataLimit;
  return offset <= limit && size <= limit - offset && size <= limit - std::min(limit, info.totalBytes) &&
         info.records.size() < kMaxTrackRecords;
}

// Drops a list that would pass the per-track cap: such a track is refused.
void RefuseTrack(YbxBaseMediaStreamInfo& info) {
  info.records.clear();
  info.records.shrink_to_fit();
  info.totalBytes = 0;
  info.largestRecord = 0;
}

// The records to reserve: the sample count, bounded by the file.
std::size_t ExpectedRecords(const YbxMediaBox& media, uint64_t count) {
  return static_cast<std::size_t>(std::min<uint64_t>({count, media.dataLimit, 1u << 20}));
}

}  // namespace

void YbxBaseMediaStreamInfo::Initialize(std::shared_ptr<YbxMediaBox> media) {
  BuildSampleTable(media);
  handlerType = media ? media->HandlerType() : 0;
}

bool YbxBaseMediaStreamInfo::Open(std::shared_ptr<YbxMediaBox> media) {
  if (!media) return false;
  if (media->mediaHeader) {
    duration = media->mediaHeader->duration;
    timescale = media->mediaHeader->timeScale;
  }
  return true;
}

void YbxBaseMediaStreamInfo::AddSample(uint64_t fileOffset, uint32_t size, uint64_t decodeTime, uint64_t presentTime,
                                       uint64_t sampleDuration, uint64_t firstSample, bool notSync,
                                       uint32_t syncDistance) {
  YbxSampleRecord r;
  r.decodeTime = decodeTime;
  r.presentTime = presentTime;
  r.duration = sampleDuration;
  r.fileOffset = fileOffset;
  r.size = size;
  r.firstSample = firstSample;
  r.sampleCount = 1;
  r.isSync = notSync ? 0 : 1;
  r.syncDistance = syncDistance;
  r.position = records.size();
  records.push_back(r);
  totalBytes += size;
  largestRecord = std::max(largestRecord, size);
}

uint32_t YbxConstantSampleDelta(const YbxMediaBox* media) {
  if (media == nullptr || !media->timeToSample || media->timeToSample->entries.empty()) return 0;
  const auto& entries = media->timeToSample->entries;
  const uint32_t delta = entries[0].sampleDelta;
  for (const auto& e : entries) {
    if (e.sampleDelta != delta) return 0;
  }
  return delta;
}

// ---- AAC ----

std::shared_ptr<YbxAACSoundStreamInfo> YbxAACSoundStreamInfo::Create(std::shared_ptr<YbxMediaBox> media,
                                                                      std::shared_ptr<YbxEditListBox> edits) {
  auto info = std::make_shared<YbxAACSoundStreamInfo>();
  if (!info->OpenWithEditList(std::move(media), std::move(edits))) return nullptr;
  return info;
}

bool YbxAACSoundStreamInfo::OpenWithEditList(std::shared_ptr<YbxMediaBox> media,
                                             std::shared_ptr<YbxEditListBox> edits) {
  if (!Open(media)) return false;
  editList = std::move(edits);
  Initialize(media);
  return true;
}

uint32_t YbxAACSoundStreamInfo::PrimingFrames(uint32_t firstDelta, int64_t editMediaTime) {
  if (firstDelta == 0) return 0;
  // An edit list that starts inside the media already holds the encoder
  // delay: only the frames it skips wholly are dropped. Without one the
  // usual delay is assumed, less the frame that holds its tail.
  if (editMediaTime > 0) return static_cast<uint32_t>(std::min<int64_t>(editMediaTime / firstDelta, UINT32_MAX));
  const uint32_t frames = kAacEncoderDelay / firstDelta;
  return frames != 0 ? frames - 1 : 0;
}

void YbxAACSoundStreamInfo::BuildSampleTable(std::shared_ptr<YbxMediaBox> mediaPtr) {
  oneRecordPerSample = false;
  if (!mediaPtr || !mediaPtr->timeToSample || !mediaPtr->sampleSizes) return;
  const YbxMediaBox& media = *mediaPtr;
  const SampleSizes sizes(media);
  const uint64_t n = sizes.Count();
  const auto& stts = media.timeToSample->entries;
  uint64_t countSum = 0, timeSum = 0;
  for (const auto& e : stts) {
    if (static_cast<int32_t>(e.sampleCount) < 1 || static_cast<int32_t>(e.sampleDelta) < 1) return;
    countSum += e.sampleCount;
    timeSum += static_cast<uint64_t>(e.sampleCount) * e.sampleDelta;
  }
  const uint64_t mediaDuration = media.mediaHeader ? media.mediaHeader->duration : 0;
  if (stts.empty() || countSum != n || timeSum != mediaDuration) return;
  if (sizes.IsConstant() && sizes.Size(0) > static_cast<uint32_t>(INT32_MAX)) return;

  // Every sample is walked, so the bound is checked before the walk.
  if (std::min(n, sizes.RecordBound(media.dataLimit)) > kMaxTrackRecords) return;
  const uint32_t skip = PrimingFrames(stts[0].sampleDelta, FirstEditMediaTime(editList.get()));
  records.reserve(ExpectedRecords(media, n));
  ChunkWalker walker(media, sizes);
  std::size_t entry = 0;
  uint64_t leftInEntry = stts[0].sampleCount;
  uint64_t t = 0;
  for (uint64_t i = 0; i < n; ++i) {
    uint64_t offset = 0;
    uint32_t size = 0;
    if (!walker.Next(&offset, &size) || size < 1) return;
    if (leftInEntry == 0) leftInEntry = stts[++entry].sampleCount;
    --leftInEntry;
    const uint32_t delta = stts[entry].sampleDelta;
    if (i < skip) continue;
    if (!FitsInFile(*this, media, offset, size)) return;
    AddSample(offset, size, t, t, delta, records.size(), false, 0);
    t += delta;
  }
  oneRecordPerSample = true;
}

// ---- PCM ----

std::shared_ptr<YbxPCMSoundStreamInfo> YbxPCMSoundStreamInfo::Create(std::shared_ptr<YbxMediaBox> media) {
  auto info = std::make_shared<YbxPCMSoundStreamInfo>();
  if (!info->Open(std::move(media))) return nullptr;
  return info;
}

bool YbxPCMSoundStreamInfo::Open(std::shared_ptr<YbxMediaBox> media) {
  if (!YbxBaseMediaStreamInfo::Open(media)) return false;
  Initialize(media);
  return true;
}

namespace {

// Samples per chunk for chunk numbers 1, 2, ... in order.
class SampleToChunkEnumerator {
 public:
  explicit SampleToChunkEnumerator(const YbxMediaBox& media)
      : table_(media.sampleToChunk ? &media.sampleToChunk->entries : nullptr) {
    if (table_ != nullptr && !table_->empty() && (*table_)[0].firstChunk == 1) count_ = table_->size();
  }
  virtual ~SampleToChunkEnumerator() = default;

  uint32_t Next(uint64_t chunk) {
    if (table_ == nullptr || table_->empty()) return 0;
    if (count_ == 0) return (*table_)[0].samplesPerChunk;
    if (index_ + 1 < count_ && chunk >= (*table_)[index_].firstChunk && (*table_)[index_ + 1].firstChunk == chunk)
      ++index_;
    return (*table_)[index_].samplesPerChunk;
  }

 private:
  const std::vector<YbxSampleToChunkEntry>* table_;
  std::size_t count_ = 0;
  std::size_t index_ = 0;
};

}  // namespace

void YbxPCMSoundStreamInfo::BuildSampleTable(std::shared_ptr<YbxMediaBox> mediaPtr) {
  oneRecordPerSample = false;
  if (!mediaPtr) return;
  const YbxMediaBox& media = *mediaPtr;
  const SampleSizes sizes(media);
  const std::size_t chunks = media.chunkOffsets ? media.chunkOffsets->entries.size() : 0;
  if (chunks > kMaxTrackRecords) return;
  records.reserve(chunks);
  TimeToSampleCursor cursor(media);
  SampleToChunkEnumerator enumerator(media);
  const uint64_t mediaDuration = media.mediaHeader ? media.mediaHeader->duration : 0;
  const int64_t firstSync =
      media.syncSamples && !media.syncSamples->entries.empty() ? int64_t(media.syncSamples->entries[0]) - 1 : -1;
  uint64_t t = 0, s = 0;
  for (std::size_t c = 0; c < chunks; ++c) {
    uint64_t i = 0, start = 0;
    uint32_t delta = 0;
    if (t >= mediaDuration || !cursor.Find(t, &i, &start, &delta)) i = start = delta = 0;
    const uint64_t n = enumerator.Next(c + 1);
    const uint64_t bytes = static_cast<uint64_t>(sizes.Size(i)) * n;
    const uint64_t offset = media.chunkOffsets->entries[c];
    if (bytes > UINT32_MAX || !FitsInFile(*this, media, offset, bytes)) return;
    YbxSampleRecord r;
    r.decodeTime = start;
    r.presentTime = t;
    r.duration = static_cast<uint64_t>(delta) * n;
    r.fileOffset = offset;
    r.size = static_cast<uint32_t>(bytes);
    r.firstSample = s;
    r.sampleCount = static_cast<uint32_t>(n);
    r.isSync = 1;
    const int64_t si = static_cast<int64_t>(i);
    if (firstSync >= 0 && firstSync <= si && firstSync != si) r.syncDistance = static_cast<uint32_t>(firstSync - si);
    r.position = records.size();
    records.push_back(r);
    totalBytes += r.size;
    largestRecord = std::max(largestRecord, r.size);
    t += r.duration;
    s += n;
  }
}

// ---- constant samples and video: walked by time ----

namespace {

// Walks the samples by time while t is below the media duration and calls
// add(offset, size, start, delta, record, sync, distance, sample) for each.
template <class Add>
void WalkByTime(YbxBaseMediaStreamInfo& info, const YbxMediaBox& media, Add add) {
  const uint64_t mediaDuration = media.mediaHeader ? media.mediaHeader->duration : 0;
  const SampleSizes sizes(media);
  // Each record takes at least one unit of time and one sample.
  if (std::min(mediaDuration, sizes.RecordBound(media.dataLimit)) > kMaxTrackRecords) {
    RefuseTrack(info);
    return;
  }
  info.records.reserve(ExpectedRecords(media, sizes.Count()));
  TimeToSampleCursor cursor(media);
  ChunkWalker walker(media, sizes);
  SyncMarker marker(media);
  uint64_t t = 0;
  uint64_t record = 0;
  while (t < mediaDuration) {
    uint64_t i = 0, start = 0;
    uint32_t delta = 0;
    if (!cursor.Find(t, &i, &start, &delta) || i >= sizes.Count() || !walker.SkipTo(i)) return;
    uint64_t offset = 0;
    uint32_t size = 0;
    if (!walker.Next(&offset, &size) || !FitsInFile(info, media, offset, size)) return;
    bool sync = true;
    uint32_t distance = 0;
    marker.Mark(i, &sync, &distance);
    add(offset, size, start, delta, record, sync, distance);
    ++record;
    t = start + delta;
  }
}

}  // namespace

std::shared_ptr<YbxConstantSampleStreamInfo> YbxConstantSampleStreamInfo::Create(std::shared_ptr<YbxMediaBox> media) {
  auto info = std::make_shared<YbxConstantSampleStreamInfo>();
  if (!info->Open(std::move(media))) return nullptr;
  return info;
}

bool YbxConstantSampleStreamInfo::Open(std::shared_ptr<YbxMediaBox> media) {
  if (!YbxBaseMediaStreamInfo::Open(media)) return false;
  Initialize(media);
  return true;
}

void YbxConstantSampleStreamInfo::BuildSampleTable(std::shared_ptr<YbxMediaBox> media) {
  oneRecordPerSample = true;
  if (!media) return;
  uint64_t previousEnd = 0;
  WalkByTime(*this, *media,
             [&](uint64_t offset, uint32_t size, uint64_t start, uint32_t delta, uint64_t record, bool sync,
                 uint32_t distance) {
               AddSample(offset, size, start, previousEnd, delta, record, !sync, distance);
               previousEnd = start + delta;
             });
}

std::shared_ptr<YbxVideoStreamInfo> YbxVideoStreamInfo::Create(std::shared_ptr<YbxMediaBox> media,
                                                              std::shared_ptr<YbxEditListBox> edits) {
  if (!media) return nullptr;
  auto info = std::make_shared<YbxVideoStreamInfo>(std::move(media));
  if (!info->OpenWithEditList(std::move(edits))) return nullptr;
  return info;
}

bool YbxVideoStreamInfo::OpenWithEditList(std::shared_ptr<YbxEditListBox> edits) {
  if (!Open(mediaBox)) return false;
  editList = std::move(edits);
  Initialize(mediaBox);
  return true;
}

void YbxVideoStreamInfo::Initialize(std::shared_ptr<YbxMediaBox> media) {
  YbxBaseMediaStreamInfo::Initialize(media);
  if (!media) return;
  if (media->mediaHeader) {
    videoTimescale = media->mediaHeader->timeScale;
    videoDuration = media->mediaHeader->duration;
  }
  sampleCount = media->sampleSizes ? media->sampleSizes->sampleCount : 0;
  constantDelta = YbxConstantSampleDelta(media.get());
}

void YbxVideoStreamInfo::BuildSampleTable(std::shared_ptr<YbxMediaBox> media) {
  oneRecordPerSample = true;
  if (!media) return;
  // Composition offsets per record, shifted by the edit's start so that the
  // first presented frame is at time 0; walked alongside the records.
  const int64_t shift = FirstEditMediaTime(editList.get());
  const std::vector<YbxCompositionOffsetEntry>* ctts =
      media->compositionOffsets ? &media->compositionOffsets->entries : nullptr;
  std::size_t cttsIndex = 0;
  uint64_t cttsUsed = 0;
  auto nextOffset = [&]() -> int64_t {
    while (ctts != nullptr && cttsIndex < ctts->size() && cttsUsed >= (*ctts)[cttsIndex].sampleCount) {
      ++cttsIndex;
      cttsUsed = 0;
    }
    if (ctts == nullptr || cttsIndex >= ctts->size()) return 0;
    ++cttsUsed;
    return static_cast<int32_t>((*ctts)[cttsIndex].sampleOffset) - shift;
  };
  WalkByTime(*this, *media,
             [&](uint64_t offset, uint32_t size, uint64_t start, uint32_t delta, uint64_t record, bool sync,
                 uint32_t distance) {
               const uint64_t present = start + static_cast<uint64_t>(nextOffset());
               AddSample(offset, size, start, present, delta, record, !sync, distance);
             });
}
