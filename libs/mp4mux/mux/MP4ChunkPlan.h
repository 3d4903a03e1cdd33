#pragma once
// The chunk layout of every track, planned from the frame rate alone before
// any sample is copied, and the tables derived from the video samples (sync
// samples, composition offsets, the edit-list media time).
//
// Chunks are written in groups, one group per video chunk: the timecode
// chunk, the audio chunks of the group, then the video chunk.
#include <cstdint>
#include <vector>

#include "libs/mp4mux/tracks/HLXVideoTrackWriter.h"

// One stsc entry.
struct MP4StscEntry {
  uint32_t firstChunk;  // from 1
  uint32_t samplesPerChunk;
  uint32_t descriptionIndex;
};

// Chunks of a track in file order: each chunk's group and sample count.
struct MP4ChunkList {
  std::vector<uint32_t> group;
  std::vector<uint32_t> count;
  std::vector<uint64_t> first;  // first sample (or sample frame) of the chunk

  uint32_t ChunkCount() const { return static_cast<uint32_t>(count.size()); }
  // Consecutive equal counts form one entry.
  std::vector<MP4StscEntry> Stsc() const;
};

// Samples cut into chunks of `perChunk`, the last holding the remainder,
// chunk k in group k; chunks beyond the last group (audio lasting longer than
// the video) go to the last group. False when perChunk is 0 and there are
// samples.
bool PlanFixedChunks(uint64_t samples, uint32_t perChunk, uint32_t groups, MP4ChunkList& out);

// AAC frames spread over the video chunks: the frames that start before the
// end of video chunk i go with group i, the last group takes the rest. Audio
// that ends early leaves the later groups without an audio chunk; no count
// ever exceeds the frames there are.
bool PlanAACChunks(uint32_t aacFrames, uint32_t sampleRate, uint32_t videoSamples, uint32_t framesPerChunk,
                   uint32_t timescale, uint32_t frameDuration, MP4ChunkList& out);

// One ctts run.
struct MP4CttsRun {
  uint32_t count;
  int32_t offset;
};

struct MP4VideoTables {
  bool hasStss = false;
  std::vector<uint32_t> syncSamples;  // from 1
  std::vector<MP4CttsRun> ctts;       // empty: no ctts box
  int32_t minimumOffset = 0;          // below 0: ctts version 1
  uint64_t minimumPresentationTime = 0;
  uint64_t editMediaTime = 0;         // 0: no edit list
};

// The sync-sample, composition-offset and edit-list tables of the samples
// for the writer's GOP mode (1 intra only, 2 with P frames, 3 with B frames).
bool MakeVideoTables(const std::vector<VideoSampleRecord>& records, uint32_t gopMode, MP4VideoTables& out);
