// The raw exporters end to end on raw clips of the SDK stand-in's coding:
// DPX sequences (iinfo: depth, time codes, the frames' dates), their WAV
// files (soxi), MP4 files whose colour tags follow the development settings
// (ffprobe), the four-track variant; the build's decisions (range, formats,
// output kinds, development settings, click white balance) without running
// the chain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "app/export/VRRAWMovieExporter.h"
#include "app/moviekit/VRRAWMovieParameter.h"
#include "app/export/tests/exporter/ExportChecks.h"
#include "app/export/tests/exporter/ExportClips.h"
#include "app/export/tests/exporter/ExportRun.h"
#include "app/export/tests/raw/RawExportClips.h"
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"
#include "libs/optra/dll/HLXOptraIF.h"
#include "outside/krxsdk/KrxFormat.h"
#include "platform/text/Text.h"
#include "tests/support/movies/MakerClips.h"

namespace {

namespace fs = std::filesystem;
namespace kx = hlx::testkrx;
using exporttest::ShellQuote;

// The clips, each written when a test first asks for it; the first ask
// also binds the libraries and loads the SDK.
bool WriteClip(const std::string& name, const std::string& path, std::string* error) {
  // Each name starts from the same plan of 12 dated frames and changes only what its test needs; a
  // name not listed here, such as CLIP0003.KRX, gets the plan as it is.
  kx::KrxClip plan = exporttest::RawExportClipPlan();
  if (name == "FOUR.KRX") {
    plan.soundChannels = {1, 1, 1, 1};
  } else if (name == "WEST.krx") {
    plan.frames = plan.metadataSamples = 2;
    plan.frameDates.resize(2);
    // 330 minutes west of UTC, which the exported header shows as -0530; the half hour also
    // exercises the minutes of the zone.
    for (auto& date : plan.frameDates) date.zoneMinutes = -(5 * 60 + 30);
  } else if (name == "LONG.KRX") {
    plan.frames = plan.metadataSamples = 600;
    plan.frameDates.resize(plan.frames);  // a sequence of 20 seconds
    // Overwrites the 30 + k seconds of the first 12 entries too: frame 29 gets 0, frame 30 gets 1
    // and frame 599 gets 19, which stays inside one minute.
    for (std::uint32_t k = 0; k < plan.frames; ++k) plan.frameDates[k].second = static_cast<std::uint8_t>(k / 30);
    plan.soundChannels.clear();
  }
  return exporttest::WriteRawExportClip(plan, path, error);
}

std::string FixtureClip(const std::string& name) {
  // Function-local, so the set is built at the first call and then shared by the tests of this
  // process; a clip written for one test serves the later ones.
  static exporttest::ExportClipSet clips(HLX_BIN_DIR, "raw-exporter-clips", WriteClip);
  std::string error;
  const std::string path = clips.Clip(name, &error);
  EXPECT_TRUE(error.empty()) << error;
  return path;
}

class RawExport : public exporttest::ExportOutputTest {
 protected:
  void SetUp() override {
    if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    // Called for its side effect, with the path dropped: the first clip asked for binds the
    // libraries and loads the SDK, so the check below must come after it.
    Clip("CLIP0003.KRX");
    if (exporttest::MakeExportParam({})->sdk.IsEmpty()) GTEST_SKIP() << "no raw-movie SDK in " << HLX_BIN_DIR;
    MakeOutputFolder("raw-exporter-out");
  }
  static std::string Clip(const char* name) { return FixtureClip(name); }
  exporttest::MovieExportJob Job(const char* clip, std::int32_t format) const {
    return exporttest::MovieJob(Clip(clip), format, out);
  }
};

// Each file's block of `iinfo -v` over the files, in the order given.
std::map<int, std::string> InfoBlocks(const std::string& info, const std::string& stem, int count) {
  // A file that iinfo does not mention gets no entry, so callers must check the number of blocks
  // before looping over them; otherwise an empty answer would pass.
  std::map<int, std::string> blocks;
  for (int k = 1; k <= count; ++k) {
    char name[96];
    std::snprintf(name, sizeof name, "%s_%08d.DPX : ", stem.c_str(), k);
    const std::size_t at = info.find(name);
    if (at == std::string::npos) continue;
    // The search starts behind the file's own name because that name also ends in ".DPX : " and
    // would match itself. The last block finds no next name and runs to the end of the text.
    const std::size_t next = info.find(".DPX : ", at + std::strlen(name));
    blocks[k] = info.substr(at, next == std::string::npos ? std::string::npos : next - at);
  }
  return blocks;
}

std::string FileList(const fs::path& folder, const std::string& stem, int count) {
  std::string files;
  for (int k = 1; k <= count; ++k) {
    char name[96];
    std::snprintf(name, sizeof name, "%s_%08d.DPX", stem.c_str(), k);
    files += " " + ShellQuote((folder / name).string());
  }
  return files;
}

// The creation date of the file header and the source date of the
// image-source header (24 characters each), joined by '|'.
std::string DateFields(const fs::path& folder, const std::string& stem, int k) {
  char name[96];
  std::snprintf(name, sizeof name, "%s_%08d.DPX", stem.c_str(), k);
  std::ifstream file(folder / name, std::ios::binary);
  std::string head(2048, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  // The text returned matches no date, so a missing or cut file fails the caller's comparison
  // instead of giving empty fields.
  if (file.gcount() != static_cast<std::streamsize>(head.size())) return "short file";
  const auto field = [&](std::size_t at) {
    const std::string text = head.substr(at, 24);
    // A date with its zone, such as 2026:12:01:10:20:30+0900, fills the 24 characters and leaves
    // no room for a null; find then gives npos and substr keeps the whole field. A shorter text is
    // cut at its null.
    return text.substr(0, text.find('\0'));
  };
  return field(136) + "|" + field(1532);
}

// ffprobe's colour tags of the first video stream as key=value lines.
std::string ColourTags(const std::string& file) {
  // ExpectedTags spells the same four lines in this order and the comparison is exact, so a tag
  // added or moved here has to change there as well.
  return hlx::testmovies::RunCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                     "stream=color_range,color_space,color_transfer,color_primaries "
                                     "-of default=nw=1 " + ShellQuote(file));
}

TEST(RawMoviePath, KrxExtensionIgnoringCase) {
  // The last extension decides: CLIP.KRX.MP4 is not raw although it contains .KRX. The dot is
  // needed, so a bare KRX is refused while .KRX with no stem is accepted, and an empty path is no
  // raw clip.
  const std::pair<const char16_t*, bool> rows[] = {
      {u"/cards/CLIP0003.KRX", true}, {u"/cards/clip.krx", true}, {u"C.Krx", true}, {u".KRX", true},
      {u"/cards/CLIP0001.MP4", false}, {u"KRX", false}, {u"/cards/CLIP.KRX.MP4", false}, {u"CLIP.KRXX", false},
      {u"", false}};
  for (const auto& [path, raw] : rows) EXPECT_EQ(VRIsRawMoviePath(path), raw) << hlx::text::Utf16ToUtf8(path);
}

TEST_F(RawExport, DpxSequenceHasSixteenBitsTheClipsTimecodesAndEachFramesDate) {
  const auto outcome = exporttest::RunMovieExport(Job("CLIP0003.KRX", 1));
  ASSERT_EQ(outcome.buildResult, 0u);
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.progress, 12);
  EXPECT_EQ(outcome.Count(SinkError), 1);  // only the question before the final output
  const fs::path folder = outcome.outputPath;
  EXPECT_EQ(folder, fs::path(out) / "CLIP0003");
  std::size_t dpx = 0;
  for (const auto& entry : fs::directory_iterator(folder)) dpx += entry.path().extension() == ".DPX";
  EXPECT_EQ(dpx, 12u);
  const std::map<int, std::string> blocks = InfoBlocks(Run("iinfo -v" + FileList(folder, "CLIP0003", 12)), "CLIP0003", 12);
  // Fatal, because the loop below checks nothing for a file without a block.
  ASSERT_EQ(blocks.size(), 12u);
  for (const auto& [k, block] : blocks) {
    SCOPED_TRACE(k);
    EXPECT_NE(block.find(":  256 x  128, 3 channel, uint16 dpx"), std::string::npos) << block;
    char expected[64];
    // File numbers start at 1 and frames at 0: file 1 carries ;00 and file 12 carries ;11. The
    // dates run alongside, from second 30 to second 41.
    std::snprintf(expected, sizeof expected, "dpx:TimeCode: \"01:00:00;%02d\"", k - 1);
    EXPECT_NE(block.find(expected), std::string::npos) << block;
    std::snprintf(expected, sizeof expected, "DateTime: \"2026:12:01 10:20:%02d\"", 30 + k - 1);
    EXPECT_NE(block.find(expected), std::string::npos) << block;
    // iinfo leaves out the zone: the record's zone is read from the
    // file's own date fields.
    std::snprintf(expected, sizeof expected, "2026:12:01:10:20:%02d+0900", 30 + k - 1);
    EXPECT_EQ(DateFields(folder, "CLIP0003", k), std::string(expected) + "|" + expected);
  }
  // The grey scene at half of full scale, developed with the BT.709
  // transfer (the controller's gamma 258), inside the lens image (the lower
  // part of the left view for the fixture's lens).
  const double developed = 65535.0 * (1.099 * std::pow(32768.0 / 65535.0, 0.45) - 0.099);
  // Half scale gives 1.099 x 0.732 - 0.099 = 0.7055, a code value near 46236, with about 328
  // allowed either way. The macro ends the test when the helper fails fatally, as a fatal failure
  // otherwise returns from the helper alone.
  ASSERT_NO_FATAL_FAILURE(exporttest::ExpectGreyPatches((folder / "CLIP0003_00000001.DPX").string(), developed, 65535 * 0.005));
  exporttest::ExpectTwelveFramesOfStereoSound((folder / "CLIP0003_00000001.WAV").string());
}

TEST_F(RawExport, DateOfAZoneWestOfUtcKeepsItsSign) {
  const auto outcome = exporttest::RunMovieExport(Job("WEST.krx", 1));
  ASSERT_EQ(outcome.buildResult, 0u);
  ASSERT_TRUE(outcome.finished);
  // File 2 holds frame 1, hence second 31; the zone of -330 minutes must be written as a sign,
  // hours and minutes.
  EXPECT_EQ(DateFields(outcome.outputPath, "WEST", 2), "2026:12:01:10:20:31-0530|2026:12:01:10:20:31-0530");
}

// ffprobe's names of the code points MapColorDescription gives.
struct ColourNames {
  std::string primaries, transfer, matrix, range;
};
// The expected names come from the mapping itself: the tests check that the file carries what the
// mapping gives, not that the mapping is right.
ColourNames NamesOf(std::int32_t colourSpace, std::int32_t gamma) {
  std::uint8_t primaries = 0, transfer = 0, matrix = 0, rgbFull = 0, ycbcrFull = 0;
  EXPECT_TRUE(MapColorDescription(colourSpace, gamma, &primaries, &transfer, &matrix, &rgbFull, &ycbcrFull));
  const std::map<int, std::string> primaryNames = {{1, "bt709"}, {2, "unknown"}, {9, "bt2020"}, {11, "smpte431"}};
  const std::map<int, std::string> transferNames = {
      {1, "bt709"}, {8, "linear"}, {16, "smpte2084"}, {17, "smpte428"}, {18, "arib-std-b67"}};
  const std::map<int, std::string> matrixNames = {{1, "bt709"}, {9, "bt2020nc"}};
  const auto name = [](const std::map<int, std::string>& names, int code) {
    const auto found = names.find(code);
    return found == names.end() ? std::to_string(code) : found->second;
  };
  // The stream is YCbCr, so its range comes from ycbcrFull and rgbFull is not used; ffprobe calls
  // full range pc and limited range tv.
  return {name(primaryNames, primaries), name(transferNames, transfer), name(matrixNames, matrix),
          ycbcrFull != 0 ? "pc" : "tv"};
}

std::string ExpectedTags(const ColourNames& want) {
  return "color_range=" + want.range + "\ncolor_space=" + want.matrix + "\ncolor_transfer=" + want.transfer +
         "\ncolor_primaries=" + want.primaries + "\n";
}

TEST_F(RawExport, Mp4ColourTagsFollowTheDevelopmentColourSpaceAndGamma) {
  struct Row {
    std::int32_t colourSpace, gamma;
  };
  // The controller's defaults (0, 258), and BT.2020 with HLG.
  for (const Row& row : {Row{0, 258}, Row{3, 131331}}) {
    SCOPED_TRACE(::testing::Message() << row.colourSpace << " " << row.gamma);
    exporttest::MovieExportJob job = Job("CLIP0003.KRX", 2);
    // A name per row, C0 and C3, keeps the second export from meeting the first one's file in the
    // shared folder.
    job.outputName = "C" + std::to_string(row.colourSpace);
    job.adjust = [row](VRExportParam& p) {
      p.rawParameter->develop.words[krx::kDevColourSpace] = static_cast<std::uint32_t>(row.colourSpace);
      p.rawParameter->develop.words[krx::kDevGamma] = static_cast<std::uint32_t>(row.gamma);
    };
    const auto outcome = exporttest::RunMovieExport(job);
    ASSERT_EQ(outcome.buildResult, 0u);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.progress, 12);
    const std::string q = ShellQuote(outcome.outputPath);
    EXPECT_EQ(ColourTags(outcome.outputPath), ExpectedTags(NamesOf(row.colourSpace, row.gamma)));
    // "h264,256,128,12," is 16 characters long; the cut leaves out whatever ffprobe prints after
    // the frame count.
    EXPECT_EQ(Run("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                  "stream=codec_name,width,height,nb_read_frames -of csv=p=0 " + q).substr(0, 16),
              "h264,256,128,12,");
    EXPECT_EQ(Run("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 " + q),
              "aac,48000,2\n");
    EXPECT_NE(Run("ffprobe -v error -show_entries format_tags=timecode:stream_tags=timecode -of default=nw=1 " + q)
                  .find("01:00:00;00"),
              std::string::npos);
    // Decodes the whole file and throws the pictures away; with errors alone logged, an empty
    // answer means ffmpeg met none.
    EXPECT_EQ(Run("ffmpeg -nostdin -v error -i " + q + " -f null - 2>&1"), "");
  }
}

TEST_F(RawExport, DriverWritesTheRawFixtureAndExportsIt) {
  const std::string driver = ShellQuote(std::string(HLX_BIN_DIR) + "/../tests/export_harness");
  bool ok = false;
  Run(driver + " fixture " + ShellQuote(out) + " 2>&1", &ok);
  ASSERT_TRUE(ok);
  const std::string clip = out + "/CLIP0003.KRX";
  ASSERT_TRUE(fs::exists(clip));
  // The error stream is not joined in here, as the driver's standard output is compared below with
  // the path and its line end.
  const std::string folder = Run(driver + " movie " + ShellQuote(clip) + " 1 " + ShellQuote(out), &ok);
  ASSERT_TRUE(ok) << folder;
  EXPECT_EQ(folder, out + "/CLIP0003\n");
  const std::map<int, std::string> blocks =
      InfoBlocks(Run("iinfo -v" + FileList(out + "/CLIP0003", "CLIP0003", 12)), "CLIP0003", 12);
  ASSERT_EQ(blocks.size(), 12u);
  EXPECT_NE(blocks.at(12).find("dpx:TimeCode: \"01:00:00;11\""), std::string::npos) << blocks.at(12);
  EXPECT_NE(blocks.at(12).find("DateTime: \"2026:12:01 10:20:41\""), std::string::npos) << blocks.at(12);
  // 12 frames of 1001/30000 s at 48000 samples a second are 19219.2 samples, cut to 19219.
  EXPECT_EQ(Run("soxi -s " + ShellQuote(out + "/CLIP0003/CLIP0003_00000001.WAV")), "19219\n");
  const std::string file = Run(driver + " movie " + ShellQuote(clip) + " 2 " + ShellQuote(out), &ok);
  ASSERT_TRUE(ok) << file;
  EXPECT_EQ(file, out + "/CLIP0003.vr.MP4\n");
  EXPECT_EQ(ColourTags(out + "/CLIP0003.vr.MP4"), ExpectedTags(NamesOf(0, 258)));
}

TEST_F(RawExport, FourTrackRawClipGivesOneWaveFilePerTrack) {
  exporttest::MovieExportJob job = Job("FOUR.KRX", 1);
  job.perTrack = true;
  const auto outcome = exporttest::RunMovieExport(job);
  ASSERT_EQ(outcome.buildResult, 0u);
  ASSERT_TRUE(outcome.finished);
  exporttest::ExpectTwelveFramesAndFourMonoWaves(outcome.outputPath);
}

TEST_F(RawExport, StopHalfWayDrainsReportsOnceAndLeavesNoOutput) {
  exporttest::MovieExportJob job = Job("LONG.KRX", 1);
  // 3 of 600 frames: the clip is long so that the stop falls well before the end, whatever the
  // frames still under way.
  job.stopAfterFrames = 3;
  const auto outcome = exporttest::RunMovieExport(job);
  ASSERT_NO_FATAL_FAILURE(exporttest::ExpectStoppedPartWay(outcome, 600, out));
}

TEST_F(RawExport, TransformFailureIsReportedOnce) {
  exporttest::MovieExportJob job = Job("CLIP0003.KRX", 1);
  job.timeoutSeconds = 20;
  ASSERT_NO_FATAL_FAILURE(exporttest::ExpectTransformFailureReportedOnce(job));
}

// Builds without starting: the chain's decisions.
class RawExportBuild : public RawExport {
 protected:
  // Returns the code of Export: 0 for a built chain, and in the tests below 0x210001 for a refused
  // range, format or name and 0x210002 where the build itself fails.
  std::uint32_t Build(VRMovieExporter& exporter, const exporttest::MovieExportJob& job) {
    return exporter.Export(exporttest::MakeExportParam(job));
  }
  // The default range 0 to -1 is the whole clip, as a last frame of -1 stands for the clip's final
  // one.
  std::uint32_t Build(VRMovieExporter& exporter, std::int32_t format, std::int64_t first = 0, std::int64_t last = -1) {
    exporttest::MovieExportJob job = Job("CLIP0003.KRX", format);
    job.first = first;
    job.last = last;
    return Build(exporter, job);
  }
};

TEST_F(RawExportBuild, RangeIsClampedAndNotMovedToAGop) {
  struct Row {
    std::int64_t first, last;
    std::uint32_t result;
    std::int64_t builtFirst, builtLast;
  };
  // The clip's frames are 0 to 11: -4..10000 is clamped to 0..11, while a start at 12 lies behind
  // the last frame and 8..4 runs backwards, so both are refused instead of clamped or swapped.
  const Row rows[] = {{0, -1, 0, 0, 11}, {-4, 10000, 0, 0, 11}, {3, 7, 0, 3, 7}, {11, 11, 0, 11, 11},
                      {12, -1, 0x210001, 0, 0}, {8, 4, 0x210001, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.first << ".." << row.last);
    VRRAWMovieExporter exporter;
    ASSERT_EQ(Build(exporter, 2, row.first, row.last), row.result);
    if (row.result != 0) continue;
    EXPECT_EQ(exporter.GetFirstFrame(), row.builtFirst);
    EXPECT_EQ(exporter.GetLastFrame(), row.builtLast);
    EXPECT_EQ(exporter.GetRawSource()->GetCurrentFrame(), row.builtFirst);  // sought to the first frame
    // A raw export may end on any frame, so the alignment gives the end back unchanged, 7 for the
    // row 3..7.
    EXPECT_EQ(exporter.AlignEndToGop(row.builtLast), row.builtLast);
    EXPECT_EQ(exporter.GetOutputWidth(), 256);
    EXPECT_EQ(exporter.GetOutputHeight(), 128);
    EXPECT_EQ(exporter.GetFrameBufferSize(), 256 * 128 * 6);
    EXPECT_TRUE(exporter.GetAudioSource());
    // No movie source: these do nothing.
    EXPECT_FALSE(exporter.GetCurrentTimeStamp());
    EXPECT_EQ(exporter.GetFirstTimecodeValue(), 0u);
    exporter.SetExportRange(0, 1);
    // The row starting at 3 is the telling one: a call that did seek to 0 would leave the position
    // at 0 there.
    EXPECT_EQ(exporter.GetRawSource()->GetCurrentFrame(), row.builtFirst);
  }
}

TEST_F(RawExportBuild, FormatsOutputKindsAndNoDecoderConverterOrUpscaler) {
  struct Row {
    std::int32_t format;
    std::uint32_t result, kind;
  };
  // 4 and 10 need the HEVC encoder host, which the build may not find.
  const Row rows[] = {{0, 0, 16}, {1, 0, 16}, {2, 0, 12}, {3, 0, 12}, {4, 0, 16},
                      {5, 0x210001, 0}, {-1, 0x210001, 0}, {12, 0x210001, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    exporttest::MovieExportJob job = Job("CLIP0003.KRX", row.format);
    job.adjust = [](VRExportParam& p) { p.upscale = 1; };  // a raw export never upscales
    VRRAWMovieExporter exporter;
    const std::uint32_t result = Build(exporter, job);
    // Format 4 may fail for want of the encoder host. That is accepted only with the failure code
    // and with a developer already made, and the developer then still reports 12 instead of the
    // table's 16.
    if (row.format == 4 && result == 0x210002u && exporter.GetDeveloper()) {
      EXPECT_EQ(exporter.GetDeveloper()->GetOutputFormat(), 12u);  // failed before the wiring
      continue;
    }
    ASSERT_EQ(result, row.result);
    if (row.result != 0) {
      EXPECT_FALSE(exporter.GetMultiplexer());
      continue;
    }
    // Developer and transform have to agree on the kind: 16 for formats 0, 1 and 4, 12 for 2 and
    // 3.
    EXPECT_EQ(exporter.GetDeveloper()->GetOutputFormat(), row.kind);
    EXPECT_EQ(exporter.GetTransform()->GetOutputFormat(), row.kind);
    EXPECT_FALSE(exporter.GetDecoder());
    EXPECT_FALSE(exporter.GetConverter());
    // Only codes 3 and 11 tag a LUT, and only for a clip the reader finds
    // not BT.709; a raw export never applies one itself.
    const bool notBT709 = exporter.GetRawSource()->GetReader()->IsNotBT709();
    EXPECT_EQ(exporter.IsLutTagged(), row.format == 3 && notBT709);
    EXPECT_FALSE(exporter.IsLutApplied());
  }
  // The per-track exporter writes DPX only.
  for (const std::int32_t format : {2, 4}) {
    VRRAWMovieExporter2 perTrack;
    EXPECT_EQ(Build(perTrack, format), 0x210001u) << format;
  }
}

TEST_F(RawExportBuild, RefusedJobs) {
  EXPECT_EQ(VRRAWMovieExporter().Export(CUSharedPtr<VRExportParam>()), 0x210001u);
  EXPECT_FALSE(VRRAWMovieExporter2::Create(CUSharedPtr<VRExportParam>()));
  exporttest::MovieExportJob longName = Job("CLIP0003.KRX", 1);
  longName.outputName = std::string(256, 'n');
  VRRAWMovieExporter named;
  EXPECT_EQ(Build(named, longName), 0x210001u);
  // Without the SDK no raw task can be made.
  exporttest::MovieExportJob noSdk = Job("CLIP0003.KRX", 1);
  // Replaces the loaded SDK functions by an empty set; the build then fails with 0x210002 and no
  // decompress task is left.
  noSdk.adjust = [](VRExportParam& p) { p.sdk = KrxSdkFunc(); };
  VRRAWMovieExporter bare;
  EXPECT_EQ(Build(bare, noSdk), 0x210002u);
  EXPECT_FALSE(bare.GetDecompress());
  // Not a raw clip.
  exporttest::MovieExportJob missing = Job("CLIP0003.KRX", 1);
  missing.source = out + "/NONE.KRX";
  VRRAWMovieExporter none;
  EXPECT_EQ(Build(none, missing), 0x210002u);
}

TEST_F(RawExportBuild, UnstartedMultiplexerFailsTheBuildAndReleaseDoesNotWait) {
  // The DPX multiplexer cannot make its folder inside a plain file.
  const std::string file = out + "/plain";
  { std::ofstream(file) << "x"; }
  exporttest::MovieExportJob job = Job("CLIP0003.KRX", 1);
  job.outputFolder = file;
  // Held by a shared pointer so that the last line of the test can release the exporter while the
  // test still runs.
  CUSharedPtr<VRMovieExporter> exporter(new VRRAWMovieExporter());
  EXPECT_EQ(exporter->Export(exporttest::MakeExportParam(job)), 0x210002u);
  EXPECT_EQ(exporter->GetMultiplexerStatus(), 5u);
  // Drain must come back although the multiplexer was never started, and leave the chain idle; a
  // wait here would hang the test.
  exporter->Drain();
  EXPECT_TRUE(exporter->IsAllIdle());
  exporter = {};  // returns: nothing waits for the unstarted multiplexer
}

TEST_F(RawExportBuild, DevelopmentSettingsReachTheDeveloper) {
  struct Row {
    std::uint32_t clickX, clickY, ownX, ownY;
  };
  // A stored 0 means no click point: the developer gets -1.
  const Row rows[] = {{0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, {40, 0, 40, 0xFFFFFFFFu}, {40, 20, 40, 20}};
  // The row 40, 0 shows that the axes are judged one by one: x stays 40 and y alone becomes -1,
  // which is 0xFFFFFFFF in an unsigned word.
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.clickX << "," << row.clickY);
    exporttest::MovieExportJob job = Job("CLIP0003.KRX", 1);
    job.adjust = [row](VRExportParam& p) {
      KrxDevelopRecord& d = p.rawParameter->develop;
      d.words[3] = 1;
      d.words[4] = row.clickX;
      d.words[5] = row.clickY;
      d.SetFloat(6, 0.25f);
      d.SetFloat(7, -0.5f);
      d.words[8] = 4300;
      // A value of its own for each word, 109 for word 9 up to 123 for word 23, so that two words
      // swapped on the way would show.
      for (const int w : {9, 10, 17, 18, 19, 22, 23}) d.words[w] = 100u + static_cast<std::uint32_t>(w);
      d.words[11] = 131331;
      d.words[26] = 7;
      d.words[27] = 0;
      d.words[16] = 99;  // not one the exporter hands on
      p.rawParameter->decode.words[3] = 2;
      p.rawParameter->frame = 4;
      p.rawParameter->sharpness2 = 1;  // sharpening on: its strength goes along
    };
    VRRAWMovieExporter exporter;
    ASSERT_EQ(Build(exporter, job), 0u);
    const std::shared_ptr<VRRAWMovieParameter> own = exporter.GetDeveloper()->GetParameters();
    ASSERT_TRUE(own);
    const KrxDevelopRecord& d = own->develop;
    EXPECT_EQ(d.words[4], row.ownX);
    EXPECT_EQ(d.words[5], row.ownY);
    EXPECT_EQ(d.words[3], 1u);
    EXPECT_EQ(d.FloatAt(6), 0.25f);
    EXPECT_EQ(d.FloatAt(7), -0.5f);
    EXPECT_EQ(d.words[8], 4300u);
    // Word 10 is left out because it is changed on the way: 110 goes in and 111 comes out.
    for (const int w : {9, 17, 18, 19, 22, 23}) EXPECT_EQ(d.words[w], 100u + static_cast<std::uint32_t>(w)) << w;
    EXPECT_EQ(d.words[10], 111u);  // the SDK takes the noise-reduction level plus 1
    EXPECT_EQ(d.words[11], 131331u);
    // A switch: the stored 7 arrives as 1 and the 0 in word 27 stays 0.
    EXPECT_EQ(d.words[26], 1u);
    EXPECT_EQ(d.words[27], 0u);
    EXPECT_EQ(d.words[16], 0u);
    EXPECT_EQ(own->decode.words[3], 2u);
    EXPECT_EQ(own->frame, 4);
  }
}

TEST_F(RawExportBuild, ClickWhiteBalanceOfTheDevelopmentFrameReachesWords12To15) {
  struct Row {
    std::int64_t frame;
    bool analysed;
  };
  // Frame 2 lies in the clip and is analysed; -1 names no frame, so nothing is analysed and the 16
  // bytes stay zero.
  for (const Row& row : {Row{2, true}, Row{-1, false}}) {
    SCOPED_TRACE(row.frame);
    exporttest::MovieExportJob job = Job("CLIP0003.KRX", 1);
    job.adjust = [row](VRExportParam& p) {
      p.rawParameter->develop.words[3] = 3;  // click
      p.rawParameter->develop.words[4] = 100;
      p.rawParameter->develop.words[5] = 60;
      p.rawParameter->frame = row.frame;
    };
    VRRAWMovieExporter exporter;
    ASSERT_EQ(Build(exporter, job), 0u);
    const std::array<std::uint8_t, 16>& result = exporter.GetClickWhiteBalance();
    krx::WhiteBalance gains;
    std::memcpy(&gains, result.data(), sizeof gains);
    if (row.analysed) {
      // A grey scene: gains of 1 around the point, with the SDK's mark.
      EXPECT_EQ(gains.mark, krx::kWhiteBalanceMark);
      EXPECT_NEAR(gains.red, 1.0f, 1e-3);
      EXPECT_NEAR(gains.blue, 1.0f, 1e-3);
    } else {
      EXPECT_EQ(result, (std::array<std::uint8_t, 16>{}));
    }
    const KrxDevelopRecord& d = exporter.GetDeveloper()->GetParameters()->develop;
    // Compared in both rows: 16 bytes fill the four words 12 to 15, so without an analysis the
    // developer receives zeros there.
    EXPECT_EQ(std::memcmp(&d.words[12], result.data(), result.size()), 0);
  }
}

}  // namespace

namespace {

TEST_F(RawExportBuild, DeveloperDevelopsWithTheTransformsLensBlock) {
  // Eight different values that a float holds exactly, so a swapped pair can show in the block and
  // rounding cannot.
  const std::array<double, 8> calibration = {12.5, -8.0, -3.25, 6.0, 0.5, -0.25, 0.125, -0.75};
  exporttest::MovieExportJob job = Job("CLIP0003.KRX", 2);
  job.adjust = [&](VRExportParam& p) { p.calibrationParams = calibration; };
  // Has to outlive the comparison below, which reads through a bare address taken from the
  // developer's words.
  VRRAWMovieExporter exporter;
  ASSERT_EQ(Build(exporter, job), 0u);
  // The library's own block for the clip with the same calibration.
  std::unique_ptr<HLXOptraIF> optra(
      FBCMovieKitMovieOptraIFTask::TransformFactory().createCPU(fs::path(Clip("CLIP0003.KRX")).u16string().c_str(), 1, 1));
  ASSERT_TRUE(optra);
  ASSERT_TRUE(optra->SetLensImageAdjustParam(calibration[0], calibration[1], calibration[2], calibration[3],
                                             calibration[4], calibration[5], calibration[6], calibration[7]));
  ASSERT_EQ(optra->GetOptraParamSize(), 512u);
  std::vector<std::uint8_t> expected(512);
  ASSERT_TRUE(optra->GetOptraParam(expected.data(), 512));
  // The developer hands the SDK the block's address in words 24 and 25.
  std::uint64_t address = 0;
  // The 64-bit address lies across two 32-bit words, so it is put together bytewise from words 24
  // and 25.
  std::memcpy(&address, &exporter.GetDeveloper()->GetParameters()->develop.words[24], sizeof address);
  ASSERT_NE(address, 0u);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(address), expected.data(), expected.size()), 0);
  // Two blocks of zeros would also compare equal; this shows that the expected block has content.
  EXPECT_NE(expected, std::vector<std::uint8_t>(512, 0));
}

}  // namespace
