// Writes the container fuzz target's seed corpus into the folder given:
// small movies of every track kind built by the fixture writer.
#include "tests/support/boxes/MovieFixture.h"

#include <cstdio>
#include <string>

using namespace hlx::testsupport;

namespace {

// The tables agree on six samples: six sizes, one run of 6 with duration 512, and composition runs
// of 1, 2 and 3. Four samples per chunk give chunks of 4 and 2. The edit's 1024 matches the first
// composition offset.
TrackPlan Video() {
  TrackPlan t;
  t.trackId = 1;
  t.timeScale = 12800;
  t.sampleEntries = {VisualSampleEntry("avc1", 64, 48, "seed", 24, {0, 0, 0, 8, 'a', 'v', 'c', 'C'})};
  t.sizes = {30, 5, 6, 7, 8, 9};
  t.timeToSample = {{6, 512}};
  t.writeSync = true;
  t.syncSamples = {1, 4};
  t.compositionOffsets = {{1, 1024}, {2, 0}, {3, 512}};
  t.edits = {{240, 1024}};
  t.samplesPerChunk = 4;
  return t;
}

// Only mp4a gets a size for each sample; any other format takes the constant-size branch, so both
// forms of the size table reach the corpus.
TrackPlan Sound(uint16_t version, const std::string& format) {
  TrackPlan t;
  t.handler = "soun";
  t.trackId = 2;
  t.timeScale = 48000;
  t.sampleEntries = {SoundSampleEntry(format, version, 2, 16, 48000, 1, 2, 4, 2)};
  if (format == "mp4a") {
    t.sizes = {4, 5, 6};
    t.timeToSample = {{3, 1024}};
  } else {
    t.constantSize = 1;
    t.constantCount = 30;
    t.constantBytes = 4;
    // Thirty samples at ten per chunk make three chunks.
    t.samplesPerChunk = 10;
  }
  return t;
}

// The caller supplies the handler and the entry, which is moved into the plan. The rest is fixed:
// two 16-byte samples of one tick each at 25 ticks per second, 0.08 seconds in all.
TrackPlan Other(const std::string& handler, std::vector<uint8_t> entry) {
  TrackPlan t;
  t.handler = handler;
  t.trackId = 3;
  t.timeScale = 25;
  t.sampleEntries = {std::move(entry)};
  t.sizes = {16, 16};
  t.timeToSample = {{2, 1}};
  t.wideOffsets = true;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<MovieSpec> layouts;
  MovieSpec mp4;
  mp4.tracks = {Video(), Sound(0, "mp4a"), Other("tmcd", TimecodeSampleEntry(1, 30000, 1001, 30))};
  layouts.push_back(mp4);
  MovieSpec raw;
  raw.majorBrand = "qrx ";
  raw.compatibleBrands = {"qrx "};
  raw.largeMdat = true;
  raw.tracks = {Other("vide", VisualSampleEntry("QRAW", 64, 48)), Sound(1, "lpcm"), Other("meta", PlainSampleEntry("QTMD"))};
  const uint8_t uuid[16] = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0, 0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};
  BoxWriter top;
  WriteUuid(top, uuid, {1, 2, 3, 4});
  // The same uuid box goes both before the media data and inside the movie box, so the top-level
  // reader and the movie's own lookup each have one to find.
  raw.topLevelBeforeMdat = top.Data();
  raw.moovExtra = top.Data();
  layouts.push_back(raw);
  MovieSpec v1;
  v1.movieHeaderVersion = 1;
  // This is the first layout's video plan with version 1 headers and edit list, the MP4 forms that
  // hold 64-bit times.
  TrackPlan t = Video();
  t.headerVersion = 1;
  t.editVersion = 1;
  v1.tracks = {t, Other("meta", PlainSampleEntry("qzdm"))};
  layouts.push_back(v1);

  int written = 0;
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    if (WriteFile(folder + "/seed" + std::to_string(i) + ".mp4", BuildMovie(layouts[i]))) ++written;
  }
  // Success needs each layout written; a single failed file gives exit status 1.
  return written == static_cast<int>(layouts.size()) ? 0 : 1;
}
