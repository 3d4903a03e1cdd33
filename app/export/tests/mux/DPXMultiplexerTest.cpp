// The DPX multiplexers on frames and PCM blocks made by the test: the
// export folder and file names, the bit depth, one or four WAV files (soxi
// and iinfo read what was written), completion and abortion.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "app/export/VRDPXExportMultiplexer.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "platform/fs/tests/FuseVolume.h"
#include "tests/support/movies/MakerClips.h"
#include "tests/support/tools/OutsideTools.h"

namespace {
namespace dpx_multiplexer_test {

namespace fs = std::filesystem;
constexpr std::int32_t kW = 16, kH = 8;

// The DPX exporter reads the source clip's frame count: a clip of the
// maker with 40 frames, made once.
class MetadataCore : public ::testing::Environment {
 public:
  void SetUp() override {
    PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str());
  }
};
const auto* const g_core = ::testing::AddGlobalTestEnvironment(new MetadataCore);

const std::string& SourceClip() {
  static const std::string path = [] {
    hlx::testmovies::ClipShape shape;
    shape.frames = 40;
    std::string error;
    return hlx::testmovies::MakeClip(shape, &error);
  }();
  return path;
}

class OutputFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    ASSERT_FALSE(SourceClip().empty());
    std::string pattern = (std::filesystem::temp_directory_path() / "dpx-mux-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }
  // The source clip under another name.
  std::u16string SourceNamed(const std::string& name) {
    fs::create_directories(root + "/clips");
    const fs::path path = fs::path(root) / "clips" / name;
    fs::copy_file(SourceClip(), path, fs::copy_options::overwrite_existing);
    return path.u16string();
  }
  CUSharedPtr<VRExportMultiplexerInitParam> Parameters(const std::u16string& base, std::int64_t first, std::int64_t last,
                                                       std::int32_t format = 0) {
    CUSharedPtr<VRExportMultiplexerInitParam> p(new VRExportMultiplexerInitParam());
    p->outputName = base;
    p->outputFolder = fs::path(root).u16string();
    p->sourcePath = fs::path(SourceClip()).u16string();
    p->format = GetExportFormatTraits(format);
    p->outputWidth = kW;
    p->outputHeight = kH;
    p->firstFrame = first;
    p->lastFrame = last;
    p->videoInfo.timeScale = 30000;
    p->videoInfo.firstSampleDuration = 1001;
    p->audioInfo.sampleRate = 48000;
    p->audioInfo.channelCount = 2;
    p->audioInfo.bitsPerSample = 16;
    p->bufferSize = kW * kH * 6;
    p->bufferCount = 3;
    return p;
  }
  std::string root;
};

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::int32_t Record(std::int32_t kind, double value, void* user) {
  auto* seen = static_cast<std::vector<std::pair<std::int32_t, double>>*>(user);
  seen->emplace_back(kind, value);
  return 0;
}

// Frames and audio for the range, each step run by the test.
void Feed(VRExportMultiplexer& mux, std::int64_t first, std::int64_t last, bool audio) {
  mux.Terminate();
  static CUSharedPtr<FBCMovieKitMemAllocator> pcmPool = FBCMovieKitMemAllocator::Create(4096 * 4, 4);
  if (audio) {
    // Blocks of 1024 stereo frames from the start of the clip to past the range.
    for (std::int64_t at = 0; at < 60000; at += 1024) {
      CUSharedPtr<FBCMovieKitMediaSample> s = FBCMovieKitMediaSample::Create(pcmPool);
      std::memset(s->GetData(), 0x11, 4096);
      s->SetSize(4096);
      s->frameIndex = at / 1024;
      s->SetTimeStamps(FBCMovieKitTimeStamp::Create(at, 48000), FBCMovieKitTimeStamp::Create(at + 1024, 48000));
      mux.ReceiveAudioSample(s);
    }
  } else {
    // No source delivers sound (or the test's blocks were all there was):
    // the sink is told its streams have ended, as their sources do.
    for (std::int32_t stream = 0; stream < 4; ++stream) mux.EndOfAudio(stream);
  }
  for (std::int64_t i = first; i <= last; ++i) {
    CUSharedPtr<FBCMovieKitMediaSample> frame = mux.GetInputSample();
    ASSERT_TRUE(frame);
    auto* px = static_cast<std::uint16_t*>(frame->GetData());
    for (int k = 0; k < kW * kH * 3; ++k) px[k] = static_cast<std::uint16_t>(k * 300 + i);
    frame->SetSize(kW * kH * 6);
    frame->frameIndex = i;
    frame->width = kW;
    frame->height = kH;
    ASSERT_EQ(mux.ReceiveSample(CUSharedPtr<CUObject>(frame)), ResultSuccess);
    EXPECT_EQ(mux.Process(), ResultSuccess);
  }
}

bool Have(const char* tool) { return hlx::testtools::HaveTool(tool); }

TEST_F(OutputFolder, NamesFolderAndFiles) {
  fs::create_directories(root + "/CLIP0001");
  std::ofstream(root + "/CLIP0001/user.txt") << "keep";
  auto mux = VRDPXExportMultiplexer::Create(Parameters(u"CLIP0001", 30, 32));
  ASSERT_TRUE(mux);
  EXPECT_EQ(mux->GetStartStatus(), 0);
  std::vector<std::pair<std::int32_t, double>> seen;
  mux->SetSinkCallback(Record, &seen);
  Feed(*mux, 30, 32, true);
  // The folder is named once the sequence is complete.
  std::u16string folder;
  mux->GetOutputLocation(folder);
  EXPECT_EQ(fs::path(folder), fs::path(root) / "CLIP0001_2");
  EXPECT_EQ(Listing(root + "/CLIP0001_2"),
            (std::vector<std::string>{"CLIP0001_00000001.WAV", "CLIP0001_00000031.DPX", "CLIP0001_00000032.DPX",
                                      "CLIP0001_00000033.DPX"}));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().first, SinkFinished);
  EXPECT_EQ(Listing(root + "/CLIP0001"), (std::vector<std::string>{"user.txt"}));
  if (Have("soxi")) {
    const std::string wav = root + "/CLIP0001_2/CLIP0001_00000001.WAV";
    EXPECT_EQ(hlx::testmovies::RunCommand("soxi -c '" + wav + "'"), "2\n");
    EXPECT_EQ(hlx::testmovies::RunCommand("soxi -r '" + wav + "'"), "48000\n");
    // Frames 30 to 32: sample frames 48048 to 52852.
    EXPECT_EQ(hlx::testmovies::RunCommand("soxi -s '" + wav + "'"), "4804\n");
  }
  // The next export of the same name takes the next free number.
  fs::create_directories(root + "/CLIP0001_3");
  auto next = VRDPXExportMultiplexer::Create(Parameters(u"CLIP0001", 0, 0));
  ASSERT_TRUE(next);
  Feed(*next, 0, 0, false);
  next->GetOutputLocation(folder);
  EXPECT_EQ(fs::path(folder), fs::path(root) / "CLIP0001_4");
}

TEST_F(OutputFolder, TrimmedNamesAndRefusedOnes) {
  struct Case {
    const char16_t* base;
    const char* source;
    const char* folder;
    const char* frameFile;
  } cases[] = {
      {u"CLIP0001. ", "CLIP0001.MP4", "CLIP0001", "CLIP0001_00000001.DPX"},
      {u" .CLIP0001", "clip0001.mp4", "CLIP0001", " .CLIP0001_00000001.DPX"},  // the stem differs in case
      {u"CLIP0002.", "other.MP4", "CLIP0002", "CLIP0002._00000001.DPX"},
  };
  for (const Case& c : cases) {
    auto p = Parameters(c.base, 0, 0);
    p->sourcePath = SourceNamed(c.source);
    auto mux = VRDPXExportMultiplexer::Create(p);
    ASSERT_TRUE(mux);
    Feed(*mux, 0, 0, false);
    std::u16string folder;
    mux->GetOutputLocation(folder);
    EXPECT_EQ(fs::path(folder).filename().string(), c.folder);
    EXPECT_EQ(fs::path(mux->MakeFrameFilePath(1)).filename().string(), c.frameFile);
    fs::remove_all(folder);
  }
  for (const char16_t* refused : {u"a/b", u".", u"..", u"", u" . "}) {
    auto mux = VRDPXExportMultiplexer::Create(Parameters(refused, 0, 0));
    ASSERT_TRUE(mux);
    EXPECT_EQ(mux->GetStartStatus(), 5);
  }
  auto p = Parameters(u"CLIP0001", 0, 0);
  p->outputFolder = u"/nowhere/at/all";
  auto missing = VRDPXExportMultiplexer::Create(p);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->GetStartStatus(), 5);
  // A frames' pool that cannot be had: no multiplexer, and no folder.
  auto huge = Parameters(u"HUGE", 0, 0);
  huge->bufferSize = INT32_MAX;
  huge->bufferCount = INT32_MAX;
  EXPECT_FALSE(VRDPXExportMultiplexer::Create(huge));
  for (const std::string& name : Listing(root)) EXPECT_EQ(name.find("HUGE"), std::string::npos) << name;
}

// A writer that cannot be opened (a sound rate the WAV writer does not
// take, a frame rate the DPX exporter does not know): no multiplexer, and
// no working folder left in the output folder.
TEST_F(OutputFolder, AWriterThatCannotBeOpenedLeavesNoFolder) {
  auto sound = Parameters(u"CLIP0001", 0, 0);
  sound->audioInfo.sampleRate = 44100;
  auto frames = Parameters(u"CLIP0001", 0, 0);
  frames->videoInfo.timeScale = 12345;
  for (const auto& p : {sound, frames}) {
    EXPECT_FALSE(VRDPXExportMultiplexer::Create(p));
    EXPECT_EQ(Listing(root), std::vector<std::string>{});
  }
}

TEST_F(OutputFolder, BitDepthByFormat) {
  for (std::int32_t format : {0, 1}) {
    auto mux = VRDPXExportMultiplexer::Create(Parameters(format == 0 ? u"TEN" : u"SIXTEEN", 0, 1, format));
    ASSERT_TRUE(mux);
    EXPECT_EQ(mux->GetBitDepth(), format == 0 ? 10 : 16);
    Feed(*mux, 0, 1, false);
    const std::string file = fs::path(mux->MakeFrameFilePath(1)).string();
    ASSERT_TRUE(fs::exists(file));
    if (Have("iinfo")) {
      const std::string info = hlx::testmovies::RunCommand("iinfo -v '" + file + "' 2>&1");
      EXPECT_NE(info.find("16 x    8, 3 channel"), std::string::npos) << info;
      EXPECT_NE(info.find(format == 0 ? "uint10 dpx" : "uint16 dpx"), std::string::npos) << info;
    }
  }
}

TEST_F(OutputFolder, FourStreamsWriteFourWaves) {
  std::array<BasicAudioInfo, 4> streams;
  for (std::size_t s = 0; s < 4; ++s) {
    streams[s].sampleRate = 48000;
    streams[s].channelCount = 1;
    streams[s].bitsPerSample = s == 3 ? 24 : 16;
  }
  auto p = Parameters(u"FOUR", 0, 2);
  p->audioInfo.channelCount = 1;
  auto mux = VRDPXExportMultiplexer2::Create(p, streams);
  ASSERT_TRUE(mux);
  mux->Terminate();
  static CUSharedPtr<FBCMovieKitMemAllocator> pool = FBCMovieKitMemAllocator::Create(8192, 4);
  for (std::int32_t s = 0; s < 4; ++s) {
    CUSharedPtr<FBCMovieKitMediaSample> block = FBCMovieKitMediaSample::Create(pool);
    const std::int32_t bytes = 2048 * (s == 3 ? 3 : 2);
    std::memset(block->GetData(), 0x22, bytes);
    block->SetSize(bytes);
    block->SetTimeStamps(FBCMovieKitTimeStamp::Create(0, 48000), FBCMovieKitTimeStamp::Create(2048, 48000));
    EXPECT_EQ(mux->ReceiveStreamAudioSample(s, block), ResultSuccess);
  }
  Feed(*mux, 0, 2, false);
  std::u16string folder;
  mux->GetOutputLocation(folder);
  const std::vector<std::string> names = Listing(folder);
  for (int s = 1; s <= 4; ++s) {
    const std::string wav = "FOUR_0000000" + std::to_string(s) + ".WAV";
    ASSERT_NE(std::find(names.begin(), names.end(), wav), names.end()) << wav;
    if (Have("soxi")) {
      const std::string path = fs::path(folder).string() + "/" + wav;
      EXPECT_EQ(hlx::testmovies::RunCommand("soxi -c '" + path + "'"), "1\n");
      EXPECT_EQ(hlx::testmovies::RunCommand("soxi -b '" + path + "'"), s == 4 ? "24\n" : "16\n");
    }
  }
}

// The sound's stored sample size against the entry's sample-size field:
// the WAV header describes the bytes the file holds.
struct StoredSound {
  const char* name;
  std::uint32_t entryType;
  std::int16_t sizeField;
  std::uint8_t pcmConfigSize;  // 0: no 'pcmC' box
  bool bigEndian;
  int storedBits;
};

void PrintTo(const StoredSound& c, std::ostream* os) { *os << c.name; }

class StoredSoundSize : public OutputFolder, public ::testing::WithParamInterface<StoredSound> {};

TEST_P(StoredSoundSize, TheWaveHeaderDescribesTheWrittenSamples) {
  if (!Have("soxi")) GTEST_SKIP() << "soxi missing";
  const StoredSound& c = GetParam();
  auto p = Parameters(u"SOUND", 30, 32);
  p->audioInfo.channelCount = 1;
  p->audioInfo.sampleEntryType = c.entryType;
  p->audioInfo.bitsPerSample = c.sizeField;
  p->audioInfo.hasPcmConfig = c.pcmConfigSize != 0;
  p->audioInfo.pcmSampleSize = c.pcmConfigSize;
  p->audioInfo.pcmFormatFlags = c.bigEndian ? 0 : 1;
  auto mux = VRDPXExportMultiplexer::Create(p);
  ASSERT_TRUE(mux);
  mux->Terminate();
  // Mono blocks of 1024 frames from the clip's start to past the range;
  // each sample holds the bytes 1, 2 (and 3) in the stored order.
  const int width = c.storedBits / 8;
  static CUSharedPtr<FBCMovieKitMemAllocator> pool = FBCMovieKitMemAllocator::Create(4096, 4);
  for (std::int64_t at = 0; at < 60000; at += 1024) {
    CUSharedPtr<FBCMovieKitMediaSample> block = FBCMovieKitMediaSample::Create(pool);
    auto* bytes = static_cast<std::uint8_t*>(block->GetData());
    for (int i = 0; i < 1024 * width; ++i) bytes[i] = static_cast<std::uint8_t>(i % width + 1);
    block->SetSize(1024 * width);
    block->SetTimeStamps(FBCMovieKitTimeStamp::Create(at, 48000), FBCMovieKitTimeStamp::Create(at + 1024, 48000));
    mux->ReceiveAudioSample(block);
  }
  Feed(*mux, 30, 32, false);
  std::u16string folder;
  mux->GetOutputLocation(folder);
  const std::string wav = fs::path(folder).string() + "/SOUND_00000001.WAV";
  EXPECT_EQ(hlx::testmovies::RunCommand("soxi -b '" + wav + "'"), std::to_string(c.storedBits) + "\n");
  EXPECT_EQ(hlx::testmovies::RunCommand("soxi -s '" + wav + "'"), "4804\n");
  // The first sample, little-endian in the file.
  std::ifstream in(wav, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t data = file.find("data");
  ASSERT_NE(data, std::string::npos);
  ASSERT_GE(file.size(), data + 8 + 3);
  const auto byte = [&](int i) { return static_cast<int>(static_cast<unsigned char>(file[data + 8 + i])); };
  for (int i = 0; i < width; ++i) EXPECT_EQ(byte(i), c.bigEndian ? width - i : i + 1) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, StoredSoundSize,
    ::testing::Values(StoredSound{"In24FieldSays16", 0x696E3234, 16, 0, true, 24},
                      StoredSound{"In24FieldSays24", 0x696E3234, 24, 0, true, 24},
                      StoredSound{"IpcmConfigOf24FieldSays16", 0x6970636D, 16, 24, true, 24},
                      StoredSound{"IpcmConfigOf24LittleEndian", 0x6970636D, 16, 24, false, 24},
                      StoredSound{"Sowt16", 0x736F7774, 16, 0, false, 16},
                      StoredSound{"Twos16", 0x74776F73, 16, 0, true, 16}),
    [](const ::testing::TestParamInfo<StoredSound>& info) { return std::string(info.param.name); });

TEST_F(OutputFolder, NoAudioStillFinishes) {
  auto p = Parameters(u"SILENT", 0, 1);
  p->audioInfo.channelCount = 0;
  auto mux = VRDPXExportMultiplexer::Create(p);
  ASSERT_TRUE(mux);
  std::vector<std::pair<std::int32_t, double>> seen;
  mux->SetSinkCallback(Record, &seen);
  Feed(*mux, 0, 1, true);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().first, SinkFinished);
  std::u16string folder;
  mux->GetOutputLocation(folder);
  EXPECT_EQ(Listing(folder).size(), 2u);  // the frames only
}

// The sound comes on its own thread and may arrive after the range's last
// frame is written: the folder is completed only once it has covered the
// range, and the wave holds all of it.
TEST_F(OutputFolder, SoundAfterTheLastFrameIsKept) {
  if (!Have("soxi")) GTEST_SKIP() << "soxi missing";
  auto mux = VRDPXExportMultiplexer::Create(Parameters(u"LATE", 30, 32));
  ASSERT_TRUE(mux);
  std::vector<std::pair<std::int32_t, double>> seen;
  mux->SetSinkCallback(Record, &seen);
  mux->Terminate();
  static CUSharedPtr<FBCMovieKitMemAllocator> pool = FBCMovieKitMemAllocator::Create(4096, 4);
  const auto block = [&](std::int64_t at) {
    CUSharedPtr<FBCMovieKitMediaSample> s = FBCMovieKitMediaSample::Create(pool);
    std::memset(s->GetData(), 0x33, 4096);
    s->SetSize(4096);
    s->SetTimeStamps(FBCMovieKitTimeStamp::Create(at, 48000), FBCMovieKitTimeStamp::Create(at + 1024, 48000));
    EXPECT_EQ(mux->ReceiveAudioSample(s), ResultSuccess);
  };
  // The sound up to the middle of the range, then every frame.
  std::int64_t at = 0;
  for (; at < 50000; at += 1024) block(at);
  for (std::int64_t i = 30; i <= 32; ++i) {
    CUSharedPtr<FBCMovieKitMediaSample> frame = mux->GetInputSample();
    ASSERT_TRUE(frame);
    std::memset(frame->GetData(), 0x44, kW * kH * 6);
    frame->SetSize(kW * kH * 6);
    frame->frameIndex = i;
    frame->width = kW;
    frame->height = kH;
    ASSERT_EQ(mux->ReceiveSample(CUSharedPtr<CUObject>(frame)), ResultSuccess);
    EXPECT_EQ(mux->Process(), ResultSuccess);
  }
  EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](const auto& r) { return r.first == SinkFinished; }));
  // The rest of the range's sound completes the folder, in the step it
  // wakes the multiplexer for.
  for (; at < 60000; at += 1024) block(at);
  EXPECT_EQ(mux->HasPendingWork(), 1u);
  EXPECT_EQ(mux->Process(), ResultNoMoreData);
  EXPECT_EQ(mux->HasPendingWork(), 0u);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().first, SinkFinished);
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const auto& r) { return r.first == SinkFinished; }), 1);
  std::u16string folder;
  mux->GetOutputLocation(folder);
  const std::string wav = fs::path(folder).string() + "/LATE_00000001.WAV";
  EXPECT_EQ(hlx::testmovies::RunCommand("soxi -s '" + wav + "'"), "4804\n");
}

TEST_F(OutputFolder, AbortDeletesOnlyWhatThisExportWrote) {
  auto mux = VRDPXExportMultiplexer::Create(Parameters(u"CLIP0001", 0, 9));
  ASSERT_TRUE(mux);
  Feed(*mux, 0, 2, true);
  std::u16string folder;
  mux->GetOutputLocation(folder);
  EXPECT_EQ(Listing(folder).size(), 3u);
  mux->Abort();
  EXPECT_TRUE(mux->IsAborted());
  EXPECT_FALSE(fs::exists(folder));  // emptied and removed
  // A file someone put into the export folder keeps it and the folder.
  auto second = VRDPXExportMultiplexer::Create(Parameters(u"CLIP0002", 0, 9));
  Feed(*second, 0, 1, true);
  second->GetOutputLocation(folder);
  std::ofstream(fs::path(folder) / "notes.txt") << "mine";
  second->Abort();
  EXPECT_EQ(Listing(folder), (std::vector<std::string>{"notes.txt"})) << testing::PrintToString(Listing(folder));
  // A completed export is left alone.
  auto done = VRDPXExportMultiplexer::Create(Parameters(u"CLIP0003", 0, 0));
  Feed(*done, 0, 0, false);
  done->SetCompleted(true);
  done->Abort();
  done->GetOutputLocation(folder);
  EXPECT_EQ(Listing(folder), (std::vector<std::string>{"CLIP0003_00000001.DPX", "CLIP0003_00000001.WAV"}));
}

// Runs `body` in a child process whose files may not grow past `limit`
// bytes from the moment `body` sets it (the limit's signal ignored, so the
// write fails as on a full disk); true when the child ended with 0.
bool InChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void LimitFileSize(rlim_t bytes) {
  const rlimit cap{bytes, bytes};
  ::setrlimit(RLIMIT_FSIZE, &cap);
}

// Ended with the error, never reported finished.
int FailedWithTheError(const std::vector<std::pair<std::int32_t, double>>& seen) {
  bool finished = false, failed = false;
  for (const auto& [kind, value] : seen) {
    finished = finished || kind == SinkFinished;
    failed = failed || (kind == SinkError && value == 3.0);
  }
  return failed && !finished ? 0 : 1;
}

// A frame that cannot be written (the file-size limit reached at the third)
// ends the export with its error; no frame, sound file or folder of it is
// left, short or whole.
TEST_F(OutputFolder, AFailedFrameEndsTheExportAndLeavesNothing) {
  ASSERT_TRUE(InChild([&] {
    auto mux = VRDPXExportMultiplexer::Create(Parameters(u"CLIP0001", 0, 9));
    if (!mux) return 2;
    std::vector<std::pair<std::int32_t, double>> seen;
    mux->SetSinkCallback(Record, &seen);
    Feed(*mux, 0, 1, true);
    LimitFileSize(4096);  // below one frame's size
    Feed(*mux, 2, 2, false);
    return FailedWithTheError(seen);
  }));
  EXPECT_EQ(Listing(root), std::vector<std::string>{});
}

// A sound file that cannot be written fails the export as a frame does.
TEST_F(OutputFolder, AFailedSoundFileFailsTheExportAndLeavesNothing) {
  ASSERT_TRUE(InChild([&] {
    auto mux = VRDPXExportMultiplexer::Create(Parameters(u"CLIP0001", 0, 1));
    if (!mux) return 2;
    std::vector<std::pair<std::int32_t, double>> seen;
    mux->SetSinkCallback(Record, &seen);
    LimitFileSize(10000);  // frames of 8,704 bytes fit, the sound file of two frames does not
    Feed(*mux, 0, 1, true);
    return FailedWithTheError(seen);
  }));
  EXPECT_EQ(Listing(root), std::vector<std::string>{});
}

// The sequence's folder carries its name only once complete: while frames
// are written it is hidden, and a complete one never takes an existing
// folder's name. Frames and the sound file get an ordinary file's mode.
// A working folder that a killed export left in the export folder goes
// when the next export there starts; a running export's stays.
TEST_F(OutputFolder, AKilledExportsWorkingFolderGoesWhenTheNextStarts) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string stale = root + "/.CLIP0001." + std::to_string(gone) + "-7.tmp";
  const std::string running = root + "/.CLIP0001.1-7.tmp";
  for (const std::string& folder : {stale, running}) {
    fs::create_directory(folder);
    std::ofstream(folder + "/CLIP0001_00000000.DPX") << "frame";
  }
  auto mux = VRDPXExportMultiplexer::Create(Parameters(u"CLIP0001", 0, 1));
  ASSERT_TRUE(mux);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(running + "/CLIP0001_00000000.DPX"));
  mux->Abort();
}

TEST_F(OutputFolder, TheFolderTakesItsNameWhenComplete) {
  const mode_t before = ::umask(022);
  auto mux = VRDPXExportMultiplexer::Create(Parameters(u"CLIP0001", 0, 2));
  ASSERT_TRUE(mux);
  std::vector<std::pair<std::int32_t, double>> seen;
  mux->SetSinkCallback(Record, &seen);
  Feed(*mux, 0, 1, true);
  ASSERT_EQ(Listing(root).size(), 1u);
  EXPECT_EQ(Listing(root)[0][0], '.');
  fs::create_directory(root + "/CLIP0001");  // taken meanwhile
  Feed(*mux, 2, 2, false);
  ::umask(before);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().first, SinkFinished);
  EXPECT_EQ(Listing(root), (std::vector<std::string>{"CLIP0001", "CLIP0001_2"}));
  std::u16string folder;
  mux->GetOutputLocation(folder);
  EXPECT_EQ(fs::path(folder), fs::path(root) / "CLIP0001_2");
  for (const std::string& name : Listing(folder)) {
    struct stat st {};
    ASSERT_EQ(::stat((fs::path(folder) / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << name;
  }
  EXPECT_EQ(Listing(folder).size(), 4u);
}

// Where the kernel's no-replace rename is refused (USB drives), the folder
// still takes a free name and never replaces a folder there, empty or not.
class DPXFolderOnRefusingPlace : public OutputFolder,
                                 public ::testing::WithParamInterface<hlx::fs::test_support::RefusingPlace> {};

TEST_P(DPXFolderOnRefusingPlace, TakesTheNextFreeName) {
  hlx::fs::test_support::RefusingFolder place(GetParam());
  if (!place.why().empty()) GTEST_SKIP() << place.why();
  fs::create_directory(place / "CLIP0001");
  fs::create_directory(place / "CLIP0001_2");
  std::ofstream(place / "CLIP0001_2/user.txt") << "keep";
  auto p = Parameters(u"CLIP0001", 0, 1);
  p->outputFolder = fs::path(place.path()).u16string();
  auto mux = VRDPXExportMultiplexer::Create(p);
  ASSERT_TRUE(mux);
  std::vector<std::pair<std::int32_t, double>> seen;
  mux->SetSinkCallback(Record, &seen);
  Feed(*mux, 0, 1, true);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().first, SinkFinished);
  EXPECT_EQ(Listing(place.path()), (std::vector<std::string>{"CLIP0001", "CLIP0001_2", "CLIP0001_3"}));
  EXPECT_TRUE(Listing(place / "CLIP0001").empty());
  EXPECT_EQ(Listing(place / "CLIP0001_2"), std::vector<std::string>{"user.txt"});
  EXPECT_EQ(Listing(place / "CLIP0001_3").size(), 3u);  // two frames and the sound
}

INSTANTIATE_TEST_SUITE_P(Places, DPXFolderOnRefusingPlace,
                         ::testing::Values(hlx::fs::test_support::RefusingPlace::FlagRefused,
                                           hlx::fs::test_support::RefusingPlace::FlagAndLinksRefused,
                                           hlx::fs::test_support::RefusingPlace::NtfsVolume,
                                           hlx::fs::test_support::RefusingPlace::ExfatVolume),
                         [](const auto& info) { return std::string(RefusingPlaceName(info.param)); });

TEST(ZoneText, Minutes) {
  EXPECT_EQ(ZoneTextMinutes("+09:00", 6), 540);
  EXPECT_EQ(ZoneTextMinutes("-03:30", 6), -210);
  EXPECT_EQ(ZoneTextMinutes(" 09:00", 6), 0);
  EXPECT_EQ(ZoneTextMinutes("+9:00", 5), 0);
  EXPECT_EQ(ZoneTextMinutes(nullptr, 0), 0);
}

}  // namespace dpx_multiplexer_test
}  // namespace
