// When the MP4 multiplexer completes its file against the arrival of the
// sound: the sound comes on its own thread, before or after the range's
// last frame is written, ends short of the range, or there is none. The
// file is completed once both are in, and its sound covers what arrived.
#include <algorithm>
#include <thread>

#include "app/export/tests/mux/MP4ExportFixture.h"

namespace {
namespace audio_completion_test {

using namespace mp4test;

const auto* const g_core = ::testing::AddGlobalTestEnvironment(new MetadataCore);

enum class Order {
  kSoundFirst,       // the whole range's sound, then the frames
  kFramesFirst,      // every frame written, then the range's sound
  kSoundEndsShort,   // frames, then half the range's sound and the source's end
  kSourceEndsFirst,  // half the sound and the source's end, then the frames
  kNoSound,          // a clip record without a sound stream
};

struct Arrival {
  const char* name;
  Order order;
  bool sound;         // the file has a sound track, as long as the range
  bool soundAtTheEnd;  // the range's last tenth of a second is not silent
};

void PrintTo(const Arrival& c, std::ostream* os) { *os << c.name; }

constexpr std::int64_t kFirst = 5, kLast = 14;
constexpr double kRangeSeconds = 10 * 1001 / 30000.0;
// Sample frames of the range's first half, from the clip's start.
constexpr std::int64_t kHalfEnd = (kFirst + 5) * 1001 * 48000 / 30000;

const Arrival kArrivals[] = {
    {"SoundBeforeTheLastFrame", Order::kSoundFirst, true, true},
    {"SoundAfterTheLastFrame", Order::kFramesFirst, true, true},
    // The track writer fills with silence what the source did not deliver.
    {"SourceEndsShortAfterTheLastFrame", Order::kSoundEndsShort, true, false},
    {"SourceEndsShortBeforeTheFrames", Order::kSourceEndsFirst, true, false},
    {"NoSoundStream", Order::kNoSound, false, false},
};

// The loudest sample of the file's sound between two times, in dB below
// full scale, as ffmpeg's volume detector reports it; 1 when not found.
double MaxVolume(const std::string& file, double from, double to) {
  const std::string out = hlx::testmovies::RunCommand("ffmpeg -nostdin -v info -i '" + file + "' -vn -af atrim=start=" +
                                                      std::to_string(from) + ":end=" + std::to_string(to) +
                                                      ",volumedetect -f null - 2>&1");
  const std::size_t at = out.find("max_volume: ");
  return at == std::string::npos ? 1.0 : std::stod(out.substr(at + 12));
}

// The frames the sink was told were written.
std::size_t Progress(Sink& sink) {
  std::lock_guard<std::mutex> hold(sink.lock);
  return static_cast<std::size_t>(
      std::count_if(sink.reports.begin(), sink.reports.end(), [](const auto& r) { return r.first == SinkProgress; }));
}

// What is left in a folder.
std::size_t EntriesIn(const std::string& folder) {
  std::error_code ignored;
  std::size_t left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    (void)entry;
    ++left;
  }
  return left;
}

class SoundArrival : public MP4Export, public ::testing::WithParamInterface<Arrival> {};

TEST_P(SoundArrival, CompletesOnceBothAreInWithTheSoundThatCame) {
  const Arrival& c = GetParam();
  Sink sink;
  auto p = Parameters(kFirst, kLast);
  if (c.order == Order::kNoSound) p->audioInfo = BasicAudioInfo{};
  auto mux = RUDA4ExportMultiplexer::Create(p);
  ASSERT_TRUE(mux);
  mux->SetSinkCallback(Sink::Callback, &sink);
  const std::int64_t pastTheRange = (kLast + 2) * 1001 * 48000 / 30000;
  switch (c.order) {
    case Order::kSoundFirst:
      FeedAudio(*mux, pastTheRange);
      FeedFrames(*mux, kFirst, kLast);
      break;
    case Order::kFramesFirst:
    case Order::kSoundEndsShort:
      FeedFrames(*mux, kFirst, kLast);
      // Every frame is written before any sound arrives; the file waits.
      ASSERT_TRUE(WaitFor([&] { return Progress(sink) == 10; }));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_FALSE(sink.Has(SinkFinished));
      EXPECT_FALSE(sink.Has(SinkError, 6.0));
      if (c.order == Order::kFramesFirst) {
        FeedAudio(*mux, pastTheRange);
      } else {
        FeedAudio(*mux, kHalfEnd);
        mux->EndOfAudio(0);
      }
      break;
    case Order::kSourceEndsFirst:
      FeedAudio(*mux, kHalfEnd);
      mux->EndOfAudio(0);
      FeedFrames(*mux, kFirst, kLast);
      break;
    case Order::kNoSound: FeedFrames(*mux, kFirst, kLast); break;
  }
  ASSERT_TRUE(WaitFor([&] { return sink.Has(SinkFinished) || sink.Has(SinkError, 3.0); }));
  // Sound arriving late is not an error, nor is the file completed twice.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(sink.Has(SinkError, 3.0));
  ASSERT_TRUE(sink.Has(SinkFinished));
  {
    std::lock_guard<std::mutex> hold(sink.lock);
    EXPECT_EQ(std::count_if(sink.reports.begin(), sink.reports.end(), [](const auto& r) { return r.first == SinkFinished; }),
              1);
  }

  const std::string file = root + "/CLIP0001.vr.MP4";
  const std::string video = Probe(file, "-select_streams v:0 -count_frames -show_entries stream=nb_read_frames");
  EXPECT_NE(video.find("nb_read_frames=\"10\""), std::string::npos) << video;
  const std::string audio = Probe(file, "-select_streams a:0 -show_entries stream=codec_name,duration");
  if (!c.sound) {
    EXPECT_EQ(audio.find("codec_name"), std::string::npos) << audio;
    return;
  }
  const std::size_t at = audio.find("duration=\"");
  ASSERT_NE(at, std::string::npos) << audio;
  EXPECT_NEAR(std::stod(audio.substr(at + 10)), kRangeSeconds, 1024 / 48000.0 + 1e-6);  // within one AAC frame
  // What arrived is in the file: the first tenth of a second always, the
  // last one when the source delivered it.
  const double start = MaxVolume(file, 0.02, 0.12);
  EXPECT_LT(start, -1.0);
  EXPECT_GT(start, -40.0);
  const double end = MaxVolume(file, kRangeSeconds - 0.12, kRangeSeconds - 0.02);
  EXPECT_LT(end, 0.5);  // found
  if (c.soundAtTheEnd) EXPECT_GT(end, -40.0);
  else EXPECT_LT(end, -60.0);
}

INSTANTIATE_TEST_SUITE_P(Orders, SoundArrival, ::testing::ValuesIn(kArrivals),
                         [](const ::testing::TestParamInfo<Arrival>& info) { return std::string(info.param.name); });

// A stop while the file waits for its sound: no file, no completion, and
// sound arriving afterwards changes nothing.
TEST_F(MP4Export, AStopWhileWaitingForTheSoundLeavesNoFile) {
  Sink sink;
  auto mux = RUDA4ExportMultiplexer::Create(Parameters(kFirst, kLast));
  ASSERT_TRUE(mux);
  mux->SetSinkCallback(Sink::Callback, &sink);
  FeedFrames(*mux, kFirst, kLast);
  ASSERT_TRUE(WaitFor([&] { return Progress(sink) == 10; }));
  mux->Abort();
  FeedAudio(*mux, (kLast + 2) * 1001 * 48000 / 30000);
  mux->EndOfAudio(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(sink.Has(SinkFinished));
  EXPECT_FALSE(sink.Has(SinkError, 6.0));
  mux.Reset();
  EXPECT_EQ(EntriesIn(root), 0u);
}

// A stop during the final join of a file whose sound came after its last
// frame (the output is completed from the resting task): the stop is told,
// once, and no file is left.
TEST_F(MP4Export, AStopDuringTheJoinAfterLateSoundIsTold) {
  Sink sink;
  auto mux = RUDA4ExportMultiplexer::Create(Parameters(kFirst, kLast));
  ASSERT_TRUE(mux);
  std::thread stopper;
  // The join's question: the stop comes from another thread, as the
  // export manager's cancel does, and the join goes on until it is seen.
  sink.answer = [&](std::int32_t kind, double value) {
    if (kind != SinkError || value != 6.0) return 0;
    stopper = std::thread([&] { mux->Abort(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!mux->IsAborted() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
  };
  mux->SetSinkCallback(Sink::Callback, &sink);
  FeedFrames(*mux, kFirst, kLast);
  ASSERT_TRUE(WaitFor([&] { return Progress(sink) == 10; }));
  FeedAudio(*mux, (kLast + 2) * 1001 * 48000 / 30000);
  const bool told = WaitFor([&] { return sink.Has(SinkAborted); }, 10);
  if (stopper.joinable()) stopper.join();
  EXPECT_TRUE(sink.Has(SinkError, 6.0)) << "the join never asked";
  EXPECT_TRUE(told) << "the stop during the join was not told";
  EXPECT_FALSE(sink.Has(SinkFinished));
  EXPECT_FALSE(sink.Has(SinkError, 3.0));
  mux.Reset();
  EXPECT_EQ(EntriesIn(root), 0u);
}

}  // namespace audio_completion_test
}  // namespace
