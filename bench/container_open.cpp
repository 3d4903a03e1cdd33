// An hour of 60 fps video (216,000 samples) with B-frame composition
// offsets and 48 kHz AAC beside it: opening the clip and building the
// video track's sample list.
#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxMp4MediaStreamInfo.h"
#include "platform/text/Text.h"
#include "tests/support/boxes/MovieFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace hlx::testsupport;

namespace {

constexpr uint32_t kFrames = 216000;  // one hour at 60 frames per second

const std::string& HourLongClip() {
  static const std::string path = [] {
    TrackPlan video;
    video.trackId = 1;
    video.timeScale = 60000;
    video.sampleEntries = {VisualSampleEntry("avc1", 3840, 2160)};
    video.sizes.assign(kFrames, 1);  // one byte each keeps the file small
    video.timeToSample = {{kFrames, 1000}};
    video.writeSync = true;
    for (uint32_t s = 1; s <= kFrames; s += 30) video.syncSamples.push_back(s);
    video.compositionOffsets = {{kFrames, 2000}};
    video.edits = {{3600000, 2000}};
    TrackPlan audio;
    audio.handler = "soun";
    audio.trackId = 2;
    audio.timeScale = 48000;
    audio.sampleEntries = {SoundSampleEntry("mp4a", 0, 2, 16, 48000)};
    audio.sizes.assign(168750, 1);  // an hour of 1024-sample frames
    audio.timeToSample = {{168750, 1024}};
    audio.samplesPerChunk = 10;
    MovieSpec plan;
    plan.tracks = {video, audio};
    const std::string p = "/tmp/container_open_bench_" + std::to_string(::getpid()) + ".mp4";
    WriteFile(p, BuildMovie(plan));
    return p;
  }();
  return path;
}

void OpenHourLongClip(benchmark::State& state) {
  const std::u16string path = hlx::text::Utf8ToUtf16(HourLongClip());
  for (auto _ : state) {
    YbxLocationList list;
    YbxLocation location;
    YbxCellSetText16(path.data(), true, static_cast<uint32_t>(path.size()), location.value.Cell());
    list.Append(location);
    VppStreamInfo info;
    if (!info.Open(list)) {
      state.SkipWithError("the clip did not open");
      break;
    }
    std::unique_ptr<YbxMediaStreamInfo> video(info.CreateMediaStreamInfo(0));
    const uint64_t records = video ? video->GetRecordCount() : 0;
    if (records != kFrames) {
      state.SkipWithError("wrong record count");
      break;
    }
    benchmark::DoNotOptimize(records);
  }
  state.counters["samples"] = kFrames;
}

BENCHMARK(OpenHourLongClip)->Unit(benchmark::kMillisecond);

}  // namespace
