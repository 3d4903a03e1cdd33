/*
 * Splits each track's samples into chunks and derives the run-length tables that describe them.
 * Both planners reset the caller's list and append chunks in sample order, tagging each with a
 * group index; in the AAC plan that index is the video chunk it accompanies. The sample-to-chunk
 * runs are then derived from the finished list, while the sync and composition tables come
 * straight from the video records. A false result can leave partly filled output behind.
 */
#include "libs/mp4mux/mux/MP4ChunkPlan.h"

#include <new>

#include "app/foundation/HLXSharedHelpers.h"

std::vector<MP4StscEntry> MP4ChunkList::Stsc() const {
  std::vector<MP4StscEntry> entries;
  for (uint32_t i = 0; i < ChunkCount(); ++i) {
    // A run lasts until the count changes, so counts 30, 30, 12 give entries starting at chunks 1
    // and 3; chunk numbers start at 1.
    if (!entries.empty() && entries.back().samplesPerChunk == count[i]) continue;
    entries.push_back(MP4StscEntry{i + 1, count[i], 1});
  }
  return entries;
}

namespace {

// The three vectors are parallel, one element per chunk; a failure midway can leave them with
// unequal lengths.
bool AddChunk(MP4ChunkList& out, uint32_t group, uint32_t count, uint64_t first) {
  try {
    out.group.push_back(group);
    out.count.push_back(count);
    out.first.push_back(first);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

uint32_t LastGroup(uint32_t groups) { return groups == 0 ? 0 : groups - 1; }

}  // namespace

bool PlanFixedChunks(uint64_t samples, uint32_t perChunk, uint32_t groups, MP4ChunkList& out) {
  out = MP4ChunkList{};
  if (samples == 0) return true;
  if (perChunk == 0) return false;
  uint64_t first = 0;
  for (uint64_t chunk = 0; first < samples; ++chunk) {
    const uint64_t left = samples - first;
    const uint32_t count = left < perChunk ? static_cast<uint32_t>(left) : perChunk;
    // Chunks beyond the last group join it: 10 samples, 4 per chunk and 2 groups give counts 4, 4,
    // 2 in groups 0, 1, 1.
    const uint32_t group = chunk < groups ? static_cast<uint32_t>(chunk) : LastGroup(groups);
    if (!AddChunk(out, group, count, first)) return false;
    first += count;
  }
  return true;
}

bool PlanAACChunks(uint32_t aacFrames, uint32_t sampleRate, uint32_t videoSamples, uint32_t framesPerChunk,
                   uint32_t timescale, uint32_t frameDuration, MP4ChunkList& out) {
  out = MP4ChunkList{};
  if (aacFrames == 0) return true;
  if (framesPerChunk == 0 || timescale == 0 || videoSamples == 0) return false;
  const uint32_t videoChunks = (videoSamples + framesPerChunk - 1) / framesPerChunk;
  uint64_t planned = 0;
  for (uint32_t i = 0; i < videoChunks; ++i) {
    uint64_t target = aacFrames;
    // The last video chunk skips the time calculation and takes all remaining AAC frames, so none
    // is lost when audio outlasts video.
    if (i + 1 < videoChunks) {
      // AAC frames starting before the chunk's end time, 1024 sample frames each.
      const uint32_t endFrame = (i + 1) * framesPerChunk;
      const uint64_t numerator = uint64_t{sampleRate} * endFrame * frameDuration;
      const uint64_t denominator = uint64_t{1024} * timescale;
      // Rounds up: at 48000 Hz, 30 frames of 1001/30000 s span 46.9 AAC frames, so the target is
      // 47.
      target = (numerator + denominator - 1) / denominator;
      if (target > aacFrames) target = aacFrames;
    }
    // A video chunk that gains no new AAC frame gets no audio chunk, so group numbers may have
    // gaps.
    if (target <= planned) continue;
    if (!AddChunk(out, i, static_cast<uint32_t>(target - planned), planned)) return false;
    planned = target;
  }
  return true;
}

bool MakeVideoTables(const std::vector<VideoSampleRecord>& records, uint32_t gopMode, MP4VideoTables& out) {
  out = MP4VideoTables{};
  try {
    if (gopMode != 1) {
      out.hasStss = true;
      for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].sync != 0) out.syncSamples.push_back(static_cast<uint32_t>(i + 1));
      }
    }
    if (gopMode != 3) return true;
    bool anyOffset = false;
    for (const VideoSampleRecord& r : records) anyOffset = anyOffset || r.compositionOffset != 0;
    // With all offsets zero, ctts stays empty and the edit time keeps its default.
    if (!anyOffset) return true;
    uint64_t minimum = UINT64_MAX;
    for (const VideoSampleRecord& r : records) minimum = r.presentationTime < minimum ? r.presentationTime : minimum;
    out.minimumPresentationTime = minimum;
    DebugPrint("m_minimumVideoCompositionTime = %llu \n", static_cast<unsigned long long>(minimum));
    for (const VideoSampleRecord& r : records) {
      if (!out.ctts.empty() && out.ctts.back().offset == r.compositionOffset) {
        ++out.ctts.back().count;
        continue;
      }
      out.ctts.push_back(MP4CttsRun{1, r.compositionOffset});
      if (r.compositionOffset < out.minimumOffset) out.minimumOffset = r.compositionOffset;
    }
    out.editMediaTime = minimum;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
