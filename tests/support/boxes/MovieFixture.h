#pragma once
// Whole movie files for tests: ftyp, optional top-level boxes, the media
// data, then moov last, with chunk offsets that point at the samples.
// Sample bytes follow SampleByte so that readers can be checked.
#include "tests/support/boxes/BoxWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hlx::testsupport {

struct TrackPlan {
  std::string handler = "vide";
  uint32_t trackId = 1;
  uint32_t flags = 0x000003;  // enabled, in movie
  uint8_t headerVersion = 0;  // tkhd and mdhd
  uint32_t timeScale = 25;
  uint32_t width = 64;  // pixels; written as 16.16
  uint32_t height = 48;
  std::vector<std::vector<uint8_t>> sampleEntries;  // the stsd entries
  // Sizes of the samples; when constantSize is not 0, constantCount samples
  // of that size instead (sizes is then ignored).
  std::vector<uint32_t> sizes;
  uint32_t constantSize = 0;
  uint32_t constantCount = 0;
  // Bytes actually written per constant-size sample in the media data
  // (PCM tracks counted per frame write frameBytes each); 0: constantSize.
  uint32_t constantBytes = 0;
  std::vector<SttsEntry> timeToSample;  // empty: one delta of 1 per sample
  bool writeSync = false;
  std::vector<uint32_t> syncSamples;
  std::vector<CttsEntry> compositionOffsets;
  std::vector<ElstEntry> edits;  // written in an edts when not empty
  uint8_t editVersion = 0;
  uint32_t samplesPerChunk = 1;  // every chunk holds this many (the last fewer)
  bool wideOffsets = false;      // co64 instead of stco
  std::vector<uint8_t> extraStbl;  // boxes appended inside stbl
};

struct MovieSpec {
  std::string majorBrand = "mp42";
  uint32_t minorVersion = 0;
  std::vector<std::string> compatibleBrands = {"isom", "QAEP"};
  uint32_t movieTimeScale = 1000;
  uint8_t movieHeaderVersion = 0;
  std::vector<TrackPlan> tracks;
  std::vector<uint8_t> topLevelBeforeMdat;  // boxes between ftyp and mdat
  std::vector<uint8_t> moovExtra;           // boxes appended inside moov
  std::vector<uint8_t> topLevelAfterMoov;
  bool largeMdat = false;  // mdat with a 64-bit size
  uint32_t fileSalt = 0;   // varies SampleByte between files of one clip
};

// The byte at position k of sample `sample` of track `trackId`.
uint8_t SampleByte(uint32_t salt, uint32_t trackId, uint32_t sample, uint32_t k);

// Duration of a track in its own time scale.
uint64_t TrackMediaDuration(const TrackPlan& track);
// Number of samples of a track.
uint32_t TrackSampleCount(const TrackPlan& track);

std::vector<uint8_t> BuildMovie(const MovieSpec& plan);

}  // namespace hlx::testsupport
