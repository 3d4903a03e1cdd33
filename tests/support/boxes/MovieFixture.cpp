/*
 * BuildMovie turns a MovieSpec into the bytes of a movie file held in memory. It writes the
 * samples first and notes the position at which each chunk starts, then hands those positions to
 * WriteTrack, which builds the track's trak box. Both passes work out the chunk grouping and the
 * sample count from the same TrackPlan fields, so a change to the grouping in one has to be made
 * in the other too.
 */
#include "tests/support/boxes/MovieFixture.h"

#include <algorithm>

namespace hlx::testsupport {

// The sum wraps and only its low byte is kept: salt 0, track 1, sample 2 and position 3 give 31 +
// 14 + 3 = 48.
uint8_t SampleByte(uint32_t salt, uint32_t trackId, uint32_t sample, uint32_t k) {
  return static_cast<uint8_t>(salt * 101u + trackId * 31u + sample * 7u + k);
}

uint32_t TrackSampleCount(const TrackPlan& track) {
  return track.constantSize != 0 ? track.constantCount : static_cast<uint32_t>(track.sizes.size());
}

namespace {

std::vector<SttsEntry> TimeToSample(const TrackPlan& track) {
  if (!track.timeToSample.empty()) return track.timeToSample;
  return {SttsEntry{TrackSampleCount(track), 1}};
}

// With constantSize 1 and constantBytes 4, the stsz box is given size 1 while each sample takes 4
// bytes of the media data.
uint32_t WrittenSize(const TrackPlan& track, uint32_t sample) {
  if (track.constantSize == 0) return track.sizes[sample];
  return track.constantBytes != 0 ? track.constantBytes : track.constantSize;
}

uint64_t MovieDuration(const MovieSpec& plan) {
  uint64_t longest = 0;
  for (const TrackPlan& t : plan.tracks) {
    if (t.timeScale == 0) continue;
    // The division drops the fraction: 10 units at time scale 30 become 333 at movie time scale
    // 1000.
    longest = std::max(longest, TrackMediaDuration(t) * plan.movieTimeScale / t.timeScale);
  }
  return longest;
}

void WriteTrack(BoxWriter& w, const MovieSpec& plan, const TrackPlan& t, const std::vector<uint64_t>& offsets) {
  const uint64_t mediaDuration = TrackMediaDuration(t);
  const uint64_t movieDuration = t.timeScale ? mediaDuration * plan.movieTimeScale / t.timeScale : 0;
  const uint32_t count = TrackSampleCount(t);
  w.Begin("trak");
  WriteTkhd(w, t.headerVersion, t.flags, t.trackId, movieDuration, t.width << 16, t.height << 16);
  if (!t.edits.empty()) WriteElst(w, t.editVersion, t.edits);
  w.Begin("mdia");
  WriteMdhd(w, t.headerVersion, t.timeScale, mediaDuration);
  WriteHdlr(w, t.handler, "Fixture handler");
  w.Begin("minf");
  WriteDinf(w);
  w.Begin("stbl");
  WriteStsd(w, t.sampleEntries);
  WriteStts(w, TimeToSample(t));
  if (t.writeSync) WriteStss(w, t.syncSamples);
  if (!t.compositionOffsets.empty()) WriteCtts(w, 0, t.compositionOffsets);
  const uint32_t perChunk = std::max<uint32_t>(t.samplesPerChunk, 1);
  std::vector<StscEntry> stsc = {{1, perChunk, 1}};
  const uint32_t tail = count % perChunk;
  // Ten samples at four a chunk make three chunks, so a second entry says that chunk 3 holds 2.
  // With fewer samples than one chunk takes, the first entry itself is changed instead, since the
  // only chunk is the short one.
  if (tail != 0 && count > perChunk) stsc.push_back({static_cast<uint32_t>(offsets.size()), tail, 1});
  if (tail != 0 && count < perChunk) stsc[0].samplesPerChunk = tail;
  WriteStsc(w, stsc);
  WriteStsz(w, t.constantSize, count, t.sizes);
  WriteStco(w, offsets, t.wideOffsets);
  w.Bytes(t.extraStbl);
  w.End().End().End().End();  // stbl, minf, mdia, trak
}

}  // namespace

uint64_t TrackMediaDuration(const TrackPlan& track) {
  uint64_t total = 0;
  for (const SttsEntry& e : TimeToSample(track)) total += static_cast<uint64_t>(e.count) * e.delta;
  return total;
}

std::vector<uint8_t> BuildMovie(const MovieSpec& plan) {
  BoxWriter w;
  WriteFtyp(w, plan.majorBrand, plan.minorVersion, plan.compatibleBrands);
  w.Bytes(plan.topLevelBeforeMdat);

  // The media data: each track's chunks one after another.
  std::vector<std::vector<uint64_t>> offsets(plan.tracks.size());
  if (plan.largeMdat) {
    w.BeginLarge("mdat");
  } else {
    w.Begin("mdat");
  }
  for (std::size_t ti = 0; ti < plan.tracks.size(); ++ti) {
    const TrackPlan& t = plan.tracks[ti];
    const uint32_t perChunk = std::max<uint32_t>(t.samplesPerChunk, 1);
    const uint32_t count = TrackSampleCount(t);
    for (uint32_t s = 0; s < count; ++s) {
      // The position depends on everything ahead of it, so the boxes before the media data have to
      // be written by now.
      if (s % perChunk == 0) offsets[ti].push_back(w.Position());
      const uint32_t n = WrittenSize(t, s);
      for (uint32_t k = 0; k < n; ++k) w.U8(SampleByte(plan.fileSalt, t.trackId, s, k));
    }
  }
  w.End();

  w.Begin("moov");
  WriteMvhd(w, plan.movieHeaderVersion, plan.movieTimeScale, MovieDuration(plan),
            static_cast<uint32_t>(plan.tracks.size() + 1));
  for (std::size_t ti = 0; ti < plan.tracks.size(); ++ti) WriteTrack(w, plan, plan.tracks[ti], offsets[ti]);
  w.Bytes(plan.moovExtra);
  w.End();
  w.Bytes(plan.topLevelAfterMoov);
  return w.Take();
}

}  // namespace hlx::testsupport
