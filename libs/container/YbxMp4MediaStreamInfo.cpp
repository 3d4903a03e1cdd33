/*
 * Answers questions about one track recorded over several segments as if it were continuous.
 * Entries are collected first; the first call that needs records makes BuildStreamInfos turn each
 * entry's boxes into a record list. Lookups by index, sample or time all go through Lookup, which
 * walks the segments in order, sums what the earlier ones hold and shifts the record found by
 * those sums. Append every segment before the first such call, because the lists are built only
 * once.
 */
#include "libs/container/YbxMp4MediaStreamInfo.h"

#include "libs/container/YbxBytes.h"
#include "libs/container/YbxDescriptorFactory.h"
#include "libs/container/YbxMediaBox.h"

#include <algorithm>

using ybx::FourCC;

YbxMp4MediaStreamInfo::YbxMp4MediaStreamInfo(const YbxTrackEntry& first) : holder_(std::make_unique<Holder>()) {
  AppendEntry(first);
}

YbxMp4MediaStreamInfo::~YbxMp4MediaStreamInfo() = default;

// Overwrites the caller's fileIndex in the copy, so the numbers follow append order from 0.
void YbxMp4MediaStreamInfo::AppendEntry(const YbxTrackEntry& entry) {
  YbxTrackEntry copy = entry;
  copy.fileIndex = holder_->entryCount++;
  holder_->entries.push_back(std::move(copy));
}

const std::vector<YbxTrackEntry>& YbxMp4MediaStreamInfo::Entries() const { return holder_->entries; }

YbxDescriptor* YbxMp4MediaStreamInfo::CreateDescriptor(uint32_t fileIndex) {
  for (const YbxTrackEntry& e : holder_->entries) {
    if (e.fileIndex == fileIndex) return e.factory ? e.factory->CreateDescriptor() : nullptr;
  }
  return nullptr;
}

uint32_t YbxMp4MediaStreamInfo::GetEntryCount() { return static_cast<uint32_t>(holder_->entries.size()); }

uint32_t YbxMp4MediaStreamInfo::GetTimeScale() {
  if (holder_->entries.empty()) return 0;
  const auto& media = holder_->entries[0].mediaBox;
  return media && media->mediaHeader ? media->mediaHeader->timeScale : 0;
}

// Adds the segments' media durations without converting units, so the sum holds only if they share
// the time scale that GetTimeScale takes from the first entry.
uint64_t YbxMp4MediaStreamInfo::GetDuration() {
  uint64_t total = 0;
  for (const YbxTrackEntry& e : holder_->entries) {
    if (e.mediaBox && e.mediaBox->mediaHeader) total += e.mediaBox->mediaHeader->duration;
  }
  return total;
}

uint32_t YbxMp4MediaStreamInfo::GetHandlerType() {
  if (holder_->entries.empty() || !holder_->entries[0].mediaBox) return 0;
  return holder_->entries[0].mediaBox->HandlerType();
}

uint32_t YbxMp4MediaStreamInfo::GetTrackId() { return holder_->entries.empty() ? 0 : holder_->entries[0].trackId; }

// Counts from the size tables without building lists. For AAC this can exceed what
// GetRecordBySample reaches: with a delta of 1024 and no edit list, 2112 / 1024 - 1 = 1 leading
// frame is dropped.
uint64_t YbxMp4MediaStreamInfo::GetSampleCount() {
  uint64_t total = 0;
  for (const YbxTrackEntry& e : holder_->entries) {
    if (e.mediaBox && e.mediaBox->sampleSizes) total += e.mediaBox->sampleSizes->sampleCount;
  }
  return total;
}

uint32_t YbxMp4MediaStreamInfo::GetConstantSampleDelta(uint32_t entry) {
  if (entry >= holder_->entries.size()) return 0;
  return YbxConstantSampleDelta(holder_->entries[entry].mediaBox.get());
}

void YbxMp4MediaStreamInfo::BuildStreamInfos() {
  if (holder_->built) return;
  for (YbxTrackEntry& e : holder_->entries) {
    // An entry that arrives with a list keeps it.
    if (e.streamInfo || !e.mediaBox || !e.mediaBox->handler) continue;
    std::shared_ptr<YbxBaseMediaStreamInfo> info;
    switch (e.mediaBox->HandlerType()) {
      case FourCC("meta"):
      case FourCC("tmcd"): info = YbxConstantSampleStreamInfo::Create(e.mediaBox); break;
      case FourCC("soun"): {
        auto first = e.mediaBox->GetSampleDescription(1);
        // Leaves only the switch; info stays empty and the entry goes without a list.
        if (!first) break;
        if (first->format == FourCC("mp4a")) {
          info = YbxAACSoundStreamInfo::Create(e.mediaBox, e.editList);
        } else {
          info = YbxPCMSoundStreamInfo::Create(e.mediaBox);
        }
        break;
      }
      case FourCC("vide"): info = YbxVideoStreamInfo::Create(e.mediaBox, e.editList); break;
      default: break;
    }
    if (info) e.streamInfo = std::move(info);
  }
  // Set even if some entries got no list, so those are not tried again.
  holder_->built = true;
}

uint32_t YbxMp4MediaStreamInfo::GetLargestRecordSize() {
  BuildStreamInfos();
  uint32_t largest = 0;
  for (const YbxTrackEntry& e : holder_->entries) {
    if (e.streamInfo) largest = std::max(largest, e.streamInfo->largestRecord);
  }
  return largest;
}

uint64_t YbxMp4MediaStreamInfo::GetTotalBytes() {
  BuildStreamInfos();
  uint64_t total = 0;
  for (const YbxTrackEntry& e : holder_->entries) {
    if (e.streamInfo) total += e.streamInfo->totalBytes;
  }
  return total;
}

uint64_t YbxMp4MediaStreamInfo::GetRecordCount() {
  BuildStreamInfos();
  uint64_t total = 0;
  for (const YbxTrackEntry& e : holder_->entries) {
    if (e.streamInfo) total += e.streamInfo->records.size();
  }
  return total;
}

namespace {

// Totals of the segments already passed in a lookup, which turn stream-wide numbers into segment
// ones and back.
struct Bases {
  uint64_t samples = 0;
  uint64_t records = 0;
  uint64_t time = 0;
};

// Taken from the last record, not the size table, so dropped leading AAC frames leave no hole in
// the numbering.
uint64_t SampleTotal(const YbxBaseMediaStreamInfo& info) {
  if (info.records.empty()) return 0;
  return info.records.back().firstSample + info.records.back().sampleCount;
}

// The record index in [0, n) for which test gives 0, searching with test's
// sign (negative: look lower, positive: look higher); then a scan.
template <class Test>
bool FindRecord(const std::vector<YbxSampleRecord>& records, Test test, std::size_t* found) {
  std::size_t lo = 0, hi = records.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const int where = test(records[mid]);
    if (where == 0) {
      *found = mid;
      return true;
    }
    if (where < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  // Halving can miss when the records are not in order. PCM chunks past the media duration get
  // decode time 0 and duration 0: with records (0,100), (100,100), (0,0), (0,0), time 150 is sent
  // right from index 2, and only this scan finds index 1.
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (test(records[i]) == 0) {
      *found = i;
      return true;
    }
  }
  return false;
}

}  // namespace

// Calls hit for each built segment with the totals before it; the first segment that accepts
// supplies the record. With two segments of 100 one-sample records, sample 130 gives index 30 in
// the second, and the copy leaves with firstSample and position 130. A null out only tests whether
// a record exists.
template <class Hit>
bool YbxMp4MediaStreamInfo::Lookup(Hit hit, YbxSampleRecord* out) {
  BuildStreamInfos();
  Bases bases;
  for (const YbxTrackEntry& e : holder_->entries) {
    if (!e.streamInfo) continue;
    const YbxBaseMediaStreamInfo& info = *e.streamInfo;
    std::size_t index = 0;
    if (hit(info, bases, &index)) {
      if (out != nullptr) {
        *out = info.records[index];
        out->decodeTime += bases.time;
        out->presentTime += bases.time;
        // fileOffset is not shifted and still counts within this segment's file, so the caller
        // needs this index to read the right one.
        out->reserved1 = e.fileIndex;
        out->firstSample += bases.samples;
        out->position += bases.records;
      }
      return true;
    }
    bases.samples += SampleTotal(info);
    bases.records += info.records.size();
    // Saturates, since a wrapped sum would let later segments claim early times.
    bases.time = info.duration > UINT64_MAX - bases.time ? UINT64_MAX : bases.time + info.duration;
  }
  return false;
}

bool YbxMp4MediaStreamInfo::GetRecordByIndex(uint64_t position, YbxSampleRecord* out) {
  return Lookup(
      [&](const YbxBaseMediaStreamInfo& info, const Bases& b, std::size_t* index) {
        // The first test must precede the subtraction, which would wrap for a smaller position.
        if (position < b.records || position - b.records >= info.records.size()) return false;
        *index = static_cast<std::size_t>(position - b.records);
        return true;
      },
      out);
}

bool YbxMp4MediaStreamInfo::GetRecordBySample(uint64_t sample, YbxSampleRecord* out) {
  return Lookup(
      [&](const YbxBaseMediaStreamInfo& info, const Bases& b, std::size_t* index) {
        if (sample < b.samples || sample - b.samples >= SampleTotal(info)) return false;
        const uint64_t c = sample - b.samples;
        // Here the sample number is the index. PCM lists, with a record per chunk, and AAC lists
        // that were cut short are searched instead.
        if (info.oneRecordPerSample) {
          if (c >= info.records.size()) return false;
          *index = static_cast<std::size_t>(c);
          return true;
        }
        return FindRecord(
            info.records,
            [c](const YbxSampleRecord& r) {
              if (c < r.firstSample) return -1;
              return c - r.firstSample < r.sampleCount ? 0 : 1;
            },
            index);
      },
      out);
}

// Matches decode time, not presentation time. A time inside a segment's duration that no record
// covers, such as the tail left by dropped AAC frames, gives false.
bool YbxMp4MediaStreamInfo::GetRecordByTime(int64_t time, YbxSampleRecord* out) {
  return Lookup(
      [&](const YbxBaseMediaStreamInfo& info, const Bases& b, std::size_t* index) {
        // Unsigned: the segments before may last 2^63 units or more.
        if (time < 0) return false;
        const uint64_t t = static_cast<uint64_t>(time);
        if (t < b.time || t - b.time >= info.duration) return false;
        const uint64_t d = t - b.time;
        return FindRecord(
            info.records,
            [d](const YbxSampleRecord& r) {
              if (d < r.decodeTime) return -1;
              return d - r.decodeTime < r.duration ? 0 : 1;
            },
            index);
      },
      out);
}

// On failure path is left untouched; 0 could not signal it, being a valid kind.
uint32_t YbxMp4MediaStreamInfo::GetLocation(uint32_t fileIndex, YbxVAR& path) {
  for (const YbxTrackEntry& e : holder_->entries) {
    if (e.fileIndex != fileIndex) continue;
    path = e.path;
    return e.locationKind;
  }
  return 0xFFFFFFFFu;
}
