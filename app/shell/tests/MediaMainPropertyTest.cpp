// A clip's main properties through the information manager, over clips
// built at test time (the maker's MP4 and raw movies around streams that
// Debian's ffmpeg encoded, stills with the maker's Exif) and a text file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/services/VRHLXMediaInfor.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "tests/support/jpeg/JpegBuilder.h"

namespace {

namespace fs = std::filesystem;
using mi_clips::ClipKind;
using mi_clips::ClipPlan;

// Serves stills as well as movies. A Krx plan gets its brand text and one 16-bit stereo track at
// 48 kHz; other kinds keep the sound that ClipPlan sets by default.
ClipPlan Movie(ClipKind kind, EModelID model, ELensID lens, std::uint16_t width, std::uint16_t height) {
  ClipPlan plan;
  plan.kind = kind;
  plan.model = model;
  plan.lens = lens;
  plan.width = width;
  plan.height = height;
  if (kind == ClipKind::Krx) {
    plan.brandText = "TovinKRX0002_fixture";
    plan.audio = {{"twos", 2, 16, 48000}};
  }
  return plan;
}

// The still's software name: the fixture writes "Fixture Firmware 1.02";
// the replacement (at most as long, padded with NULs) is what the file
// then names.
bool SetStillSoftware(const std::string& path, const std::string& software) {
  // Patches the file in place without changing its length, so whatever follows the name keeps its
  // position. Returns false when the name is not found or the new one is longer.
  std::vector<std::uint8_t> bytes = hlx::testjpeg::ReadFile(path);
  const std::string original = "Fixture Firmware 1.02";
  const auto at = std::search(bytes.begin(), bytes.end(), original.begin(), original.end());
  if (at == bytes.end() || software.size() > original.size()) return false;
  // Clearing all 21 bytes first leaves no tail of the old name: "Lumidesk" takes 8 and leaves 13
  // NULs, and an empty name leaves 21.
  std::fill(at, at + original.size(), 0);
  std::copy(software.begin(), software.end(), at);
  return hlx::testjpeg::WriteFile(path, bytes);
}

// The defaults describe a file that is neither supported nor unsupported, which is what the text
// file row expects. The fields for sound format and time-lapse are compared for supported clips
// alone.
struct Expected {
  bool supported = false;
  bool unsupported = false;
  std::int32_t category = 0;
  bool cameraFile = false;
  bool lumidesk = false;
  bool otherSoftware = false;
  bool raw = false;
  bool notBT709 = false;
  bool audio = false;
  bool reason4 = false, reason6 = false, reason7 = false;
  std::uint32_t width = 0, height = 0;
  std::uint32_t frames = 0;
  bool timelapse = false;
  std::int32_t audioChannels = 2, audioBits = 16;  // of the first stream
};

// The name becomes part of the test's name and of its temporary folder, so it must be unique and
// made of letters, digits or underscores. The write function gets the full path and reports
// whether the file was made.
struct PropertyCase {
  const char* name;
  const char* file;
  std::function<bool(const std::string&)> write;
  Expected expected;
};

// Returns a function that writes the clip later, when the test runs, so the plan is captured by
// value. The software pointer is captured as a pointer and must stay valid until then, as literals
// do. Null keeps the fixture's name, while an empty text blanks it.
std::function<bool(const std::string&)> Clip(const ClipPlan& plan, const char* software = nullptr) {
  return [plan, software](const std::string& path) {
    if (!mi_clips::WriteClip(plan, path)) return false;
    return software == nullptr || SetStillSoftware(path, software);
  };
}

Expected Supported(std::int32_t category, std::uint32_t width, std::uint32_t height, std::uint32_t frames) {
  Expected e;
  e.supported = true;
  e.category = category;
  e.cameraFile = true;
  // A frame count of 0 marks a still, which has no sound.
  e.audio = frames != 0;
  e.width = width;
  e.height = height;
  e.frames = frames;
  return e;
}

// The three flags tell who wrote the still last; each row that uses this sets exactly one of them.
Expected Still(bool camera, bool lumidesk, bool other) {
  Expected e = Supported(2, 2400, 1600, 0);
  e.cameraFile = camera;
  e.lumidesk = lumidesk;
  e.otherSoftware = other;
  return e;
}

// Reason 6 is expected with either lens mismatch; the arguments choose between reason 4 for lens 2
// and reason 7 for lens 3.
Expected Unsupported(bool reason4, bool reason7) {
  Expected e;
  e.unsupported = true;
  e.reason4 = reason4;
  e.reason6 = true;
  e.reason7 = reason7;
  return e;
}

// A movie with four mono sound tracks of the given format.
ClipPlan FourMono(ClipKind kind, EModelID model, const char* format, std::uint16_t bits) {
  ClipPlan plan = kind == ClipKind::Krx ? Movie(kind, model, kLens1, 8192, 4320) : Movie(kind, model, kLens1, 3840, 2160);
  // Replaces the whole track list, including the stereo track that Movie gives a raw clip, so the
  // file has exactly four tracks.
  plan.audio.assign(4, mi_clips::AudioTrack{format, 1, bits, 48000});
  return plan;
}

// Not listed: the file is a camera's, but its sound breaks the audio rules.
Expected RefusedByAudio() {
  // No reason flag is set here, which sets a refusal over sound apart from one over the lens.
  Expected e;
  e.unsupported = true;
  return e;
}

// Lambdas called on the spot adjust one field of a plan or an expectation inside the initializer.
// Pairs of rows differ in one point, such as the sound format or the body, so a failure points to
// the rule behind it.
const PropertyCase kCases[] = {
    {"StereoMp4", "C0001.MP4", Clip(Movie(ClipKind::Mp4, kModelA, kLens1, 3840, 2160)),
     Supported(1, 3840, 2160, 12)},
    {"TwoDLensMp4", "C0002.MP4", Clip(Movie(ClipKind::Mp4, kModelA, kLens101, 3840, 2160)),
     Supported(3, 3840, 2160, 12)},
    {"TimelapseMp4", "C0006.MP4",
     Clip([] {
       ClipPlan plan = Movie(ClipKind::Mp4, kModelA, kLens1, 7680, 4320);
       plan.flagsWord = 0x09000040;  // the movie-mode word with its time-lapse bit
       return plan;
     }()),
     [] {
       Expected e = Supported(1, 7680, 4320, 12);
       e.timelapse = true;
       return e;
     }()},
    {"RawMovie", "C0003.KRX", Clip(Movie(ClipKind::Krx, kModelG, kLens1, 8192, 4320)),
     [] {
       Expected e = Supported(1, 8192, 4320, 12);
       e.raw = true;
       return e;
     }()},
    {"StillOfTheMakersPhotoSoftware", "P0001.JPG", Clip(Movie(ClipKind::Jpeg, kModelQ, kLens3, 2400, 1600), "Lumidesk"),
     Still(false, true, false)},
    {"StillOfAnotherProgram", "P0002.JPG", Clip(Movie(ClipKind::Jpeg, kModelQ, kLens3, 2400, 1600)),
     Still(false, false, true)},
    {"StillAsTheCameraWroteIt", "P0003.JPG", Clip(Movie(ClipKind::Jpeg, kModelQ, kLens3, 2400, 1600), ""),
     Still(true, false, false)},
    {"Lens2OnALens1Model", "C0004.MP4", Clip(Movie(ClipKind::Mp4, kModelA, kLens2, 3840, 2160)),
     Unsupported(true, false)},
    {"Lens3OnALens1Model", "C0005.MP4", Clip(Movie(ClipKind::Mp4, kModelA, kLens3, 3840, 2160)),
     Unsupported(false, true)},
    // Four mono sound tracks: 16-bit PCM on a second-generation body
    // (model bit 30), 24-bit PCM in a raw movie; AAC, or a first-generation
    // body, is refused by the audio rules.
    {"FourMonoPcmTracksOnASecondGenerationBody", "C0007.MP4",
     Clip(FourMono(ClipKind::Mp4, kModelB, "twos", 16)),
     [] {
       Expected e = Supported(1, 3840, 2160, 12);
       // The record describes the first stream, so four mono tracks give 1 channel and not 4.
       e.audioChannels = 1;
       return e;
     }()},
    {"FourMonoAacTracksOnASecondGenerationBody", "C0008.MP4", Clip(FourMono(ClipKind::Mp4, kModelB, "mp4a", 16)),
     RefusedByAudio()},
    {"FourMonoPcmTracksOnAFirstGenerationBody", "C0009.MP4", Clip(FourMono(ClipKind::Mp4, kModelA, "twos", 16)),
     RefusedByAudio()},
    {"FourMonoPcmTracksInARawMovie", "C0010.KRX", Clip(FourMono(ClipKind::Krx, kModelG, "in24", 24)),
     [] {
       Expected e = Supported(1, 8192, 4320, 12);
       e.raw = true;
       e.audioChannels = 1;
       e.audioBits = 24;
       return e;
     }()},
    {"TextFile", "notes.txt",
     [](const std::string& path) { return hlx::testjpeg::WriteFile(path, {'h', 'e', 'l', 'l', 'o', '\n'}); },
     Expected{}},
};

class MediaMainPropertyTest : public ::testing::TestWithParam<PropertyCase> {
 protected:
  // Runs once before the first case and loads the library for the whole suite.
  static void SetUpTestSuite() {
    ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()));
  }
  void SetUp() override {
    // Skips before a folder is made. TearDown still runs after a skip, but dir_ is then empty and
    // there is nothing to remove.
    if (!mi_clips::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    // The process id and the case name keep test runs that go on at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("shell_props_" + std::to_string(::getpid()) + "_" + GetParam().name);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PropertyCase. Without it, a failure would print the raw bytes of the case.
void PrintTo(const PropertyCase& c, std::ostream* out) { *out << c.name; }

TEST_P(MediaMainPropertyTest, FillsTheClipRecord) {
  const PropertyCase& c = GetParam();
  const fs::path path = dir_ / c.file;
  ASSERT_TRUE(c.write(path.string()));
  MediaFileInfo record;
  record.isNotBT709 = true;  // cleared first
  // The call returns 1 for refused clips and for the text file too, so the result does not tell
  // whether a clip can be used; the flags in the record do.
  EXPECT_EQ(VRHLXMediaInfor::GetVRMediaMainProperty(path.u16string(), record), 1);

  const Expected& e = c.expected;
  EXPECT_EQ(record.isSupported, e.supported);
  EXPECT_EQ(record.isUnsupported, e.unsupported);
  EXPECT_EQ(record.unsupportedReason4, e.reason4);
  EXPECT_EQ(record.unsupportedReason6, e.reason6);
  EXPECT_EQ(record.unsupportedReason7, e.reason7);
  EXPECT_EQ(record.clipCategory, e.category);
  EXPECT_EQ(record.isCameraFile, e.cameraFile);
  EXPECT_EQ(record.convertedByLumidesk, e.lumidesk);
  EXPECT_EQ(record.convertedByOtherSoftware, e.otherSoftware);
  EXPECT_EQ(record.videoModeRaw, e.raw);
  // No row expects true, so this holds only if the call resets the value set above.
  EXPECT_EQ(record.isNotBT709, e.notBT709);
  EXPECT_EQ(record.hasAudio, e.audio);
  EXPECT_EQ(record.width, e.width);
  EXPECT_EQ(record.height, e.height);
  EXPECT_EQ(record.frameCount, e.frames);
  // Refused and unknown files end here with an empty property map; the checks below apply to
  // supported clips.
  if (!e.supported) {
    EXPECT_TRUE(record.propertyMap.empty());
    return;
  }
  EXPECT_FALSE(record.isNoLens);
  EXPECT_EQ(record.vrClearMode, 0x12);  // the fixtures' settings value
  EXPECT_FALSE(record.propertyMap.empty());
  // Rate and sound are compared for movies alone, where 30000/1001 is 29.97 frames a second.
  if (e.frames != 0) {
    EXPECT_EQ(record.frameRateNumerator, 30000u);
    EXPECT_EQ(record.frameRateDenominator, 1001u);
    EXPECT_EQ(record.audioSampleRate, 48000u);
    EXPECT_EQ(record.audioChannels, e.audioChannels);
    EXPECT_EQ(record.audioBitsPerSample, e.audioBits);
    // The codec property, in decimal.
    EXPECT_EQ(record.propertyMap.at(0x81000001), e.raw ? u"1364345175" : u"1635148593");
  }
  EXPECT_EQ(record.videoModeTimelapse, e.timelapse);
  EXPECT_FALSE(record.isLogClip);
  if (e.frames != 0) {
    // The time-code track starts at 00:01:00;02, frame 1800 counted drop-frame.
    EXPECT_EQ(record.startTimecode, 1800u);
    // Drop-frame counting leaves out numbers 00 and 01 at the start of minute 1, so 00:01:00;02 is
    // 60 x 30 + 2 - 2 = 1800. Without the drop it would be 1802.
    EXPECT_TRUE(record.isDropFrame);
    EXPECT_FALSE(record.dlusStill);
  } else {
    // The fixtures' stills carry the maker's in-camera upscaling mark.
    EXPECT_TRUE(record.dlusStill);
  }
}

// The lambda names each test after its case instead of its index, so a single clip can be picked
// with a filter.
INSTANTIATE_TEST_SUITE_P(Clips, MediaMainPropertyTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PropertyCase>& info) { return info.param.name; });

}  // namespace

namespace {

class CalibrationVersionTest : public ::testing::Test {
 protected:
  // This suite loads the library itself, because it may run without the one above when tests are
  // filtered.
  static void SetUpTestSuite() {
    ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()));
  }
  void SetUp() override {
    if (!mi_clips::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    // The process id is enough here: the one test writes all its clips into this folder, each
    // under a different file name.
    dir_ = fs::temp_directory_path() / ("shell_calib_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(CalibrationVersionTest, ByTheLensKindOfTheClip) {
  struct Case {
    const char* file;
    ClipPlan plan;
    int version;
  };
  // The lens 1 movie has version 1; the lens 3 still and the lens 101 movie give 0.
  const Case cases[] = {
      {"C0001.MP4", Movie(ClipKind::Mp4, kModelA, kLens1, 3840, 2160), 1},
      {"P0001.JPG", Movie(ClipKind::Jpeg, kModelQ, kLens3, 2400, 1600), 0},
      {"C0002.MP4", Movie(ClipKind::Mp4, kModelA, kLens101, 3840, 2160), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = dir_ / c.file;
    ASSERT_TRUE(mi_clips::WriteClip(c.plan, path.string()));
    EXPECT_EQ(GetOptraCalibrationVersion(path.u16string()), c.version);
  }
  // A file that does not exist gives 0 as well, so a caller cannot tell it from a clip whose lens
  // has no version.
  EXPECT_EQ(GetOptraCalibrationVersion(u"/nowhere/clip.MP4"), 0);
}

}  // namespace
