// What the movie export controller makes of the dialog's choices and the
// clips' side-cars: one export record per clip, or the refusal of the
// export.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/timecode.h>
}

#include <cmath>
#include <functional>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

#include "app/exportui/tests/VideoExportRig.h"

namespace exporttest {
namespace {

// Runs the movie export controller on a test rig and compares the records it fills with tables of
// expected values. In the main test each row supplies clips, side-cars and dialog choices; the
// row's queue goes through CollectAndValidateExportSetting, and the result, records and messages
// are then compared. A second test takes libavutil as an independent reference for the timecode
// arithmetic, and a third asks GetCurrentFileTypeExport for the format code. The parameterised
// suite leaves the controller out and calls VRReadExportSideCarValues on side-cars built in
// memory. The tests and table rows that need a rig build a new one, so choices and messages do not
// carry over. Text reads a null string as empty, so the two compare alike.
std::u16string Text(const CUSharedPtr<CUStringWin>& text) { return text ? std::u16string(text->View()) : u""; }

// The rows fill these members by position, so a new member in the middle shifts the rest. clips
// and sideCars run in parallel: the loop reads sideCars[i] for each clip, so both need the same
// length, and nullopt stands for a clip without a side-car.
struct CollectCase {
  const char* name;
  std::vector<MediaFileInfo> clips;
  std::vector<std::optional<SideCarValues>> sideCars;
  std::function<void(Rig&)> setUp;  // the dialog's choices
  // The value the controller must return. The rows expect 0 for a completed collection and 1, 6 or
  // 7 for a refusal.
  std::int32_t result;
  // Per collected item: output name, first and last frame, width, height,
  // projection.
  struct Item {
    std::u16string outputName;
    // Frames count from the start of the clip and the last one is included, so a whole clip in the
    // rows runs from 0 to 99.
    std::int64_t first, last;
    std::int32_t width, height, projection;
  };
  // May be shorter than clips: a clip past the end of this list must be left without a record.
  std::vector<Item> items;
  // Compared as a whole with what the rig gathered, so an empty list demands that no message came
  // up.
  std::vector<int> messages;
  // Null when there is nothing more to check. It runs only in rows that expect result 0.
  std::function<void(const VRExportQueue&)> more;  // further checks of the records
};

// Gives a side-car with calibration switched on and a nonzero Result, so that the parameter values
// alone decide whether the calibration is taken.
SideCarValues Calibrated(const std::vector<std::u16string>& params) {
  SideCarValues v{{u"Status", u"ON"}, {u"Result", u"1"}};
  // The entries count from 1 and the vector from 0: params[4] becomes Param5, which the records
  // hold again at calibrationParams[4].
  for (std::size_t i = 0; i < params.size(); ++i) v[u"Param" + U16(std::to_string(i + 1))] = params[i];
  return v;
}

// Takes the record by value and changes that copy, which lets a table row adjust one field of a
// clip inline.
MediaFileInfo Sized(MediaFileInfo r, std::function<void(MediaFileInfo&)> change) {
  change(r);
  return r;
}

TEST(VideoExportSettings, RecordsOfTheChoicesAndSideCars) {
  const auto vrType1 = [](int resolution, int format) {
    // Captures by value, because the returned function runs long after vrType1 has returned and
    // references to its arguments would dangle.
    return [=](Rig& rig) {
      rig.app->exportVideoModel->ExportVideoImageType = 1;
      // In the rows below 3 gives 5760 by 2880, 2 gives 6144 by 3072 and 1 gives 8192 by 4096.
      rig.app->exportVideoModel->ExportVideoResolutionType = resolution;
      // The format decides about the reduction: at 8192, format 3 expects projection 3 and message
      // 50, while format 0 expects projection 2 and no message. At 5760, format 2 also stays at
      // projection 2.
      rig.app->exportVideoModel->ExportVideoTypeFormat = format;
    };
  };
  // The first two values sit on plus and minus 1000000 and the fifth and sixth on plus and minus
  // 5000. The row expects all of them to be taken, so the limits are inclusive.
  const std::vector<std::u16string> inBounds = {u"-1000000", u"1000000", u"0", u"12.5",
                                                u"5000",     u"-5000",   u"0", u"0"};
  // Only the fifth value is out, by 0.5 past 5000. The zeros around it make sure that nothing else
  // can cause the refusal.
  const std::vector<std::u16string> termOut = {u"0", u"0", u"0", u"0", u"5000.5", u"0", u"0", u"0"};
  // Ordered comparisons with a NaN are false, so a check that merely asks whether a value lies
  // beyond a bound would let this one through.
  const std::vector<std::u16string> nan = {u"0", u"0", u"0", u"0", u"nan", u"0", u"0", u"0"};
  const CollectCase cases[] = {
      {"two clips are named after their files, whatever the extension",
       {ClipRecord(u"A001.MP4"), ClipRecord(u"B001.KRX")}, {SideCarValues{}, SideCarValues{}}, nullptr, 0,
       {{u"A001", 0, 99, 8192, 4096, 1}, {u"B001", 0, 99, 8192, 4096, 1}}, {}, nullptr},
      {"a lower-case extension stays in the name",
       {ClipRecord(u"a001.mp4"), ClipRecord(u"B002.MP4")}, {SideCarValues{}, SideCarValues{}}, nullptr, 0,
       {{u"a001.mp4", 0, 99, 8192, 4096, 1}, {u"B002", 0, 99, 8192, 4096, 1}}, {}, nullptr},
      {"one clip takes the typed name", {ClipRecord(u"A001.MP4")}, {SideCarValues{}},
       [](Rig& rig) { rig.app->exportVideoModel->VideoFileNameClip = u"typed"; }, 0,
       {{u"typed", 0, 99, 8192, 4096, 1}}, {}, nullptr},
      {"an in point at the first timecode is frame 0",
       {Sized(ClipRecord(u"A001.MP4"), [](MediaFileInfo& r) { r.startTimecode = 30; })},
       {SideCarValues{{u"InPoint", u"00:00:01:00"}, {u"OutPoint", u"00:00:02:15"}}}, nullptr, 0,
       {{u"A001", 0, 45, 8192, 4096, 1}}, {}, nullptr},
      {"an out point past the end is the last frame",
       {ClipRecord(u"A001.MP4")}, {SideCarValues{{u"InPoint", u"00:00:00:10"}, {u"OutPoint", u"00:10:00:00"}}},
       nullptr, 0, {{u"A001", 10, 99, 8192, 4096, 1}}, {}, nullptr},
      {"an in point after the out point is the frame before it",
       {ClipRecord(u"A001.MP4")}, {SideCarValues{{u"InPoint", u"00:00:02:00"}, {u"OutPoint", u"00:00:01:00"}}},
       nullptr, 0, {{u"A001", 29, 30, 8192, 4096, 1}}, {}, nullptr},
      {"without an out point the whole clip", {ClipRecord(u"A001.MP4")},
       {SideCarValues{{u"InPoint", u"00:00:01:00"}}}, nullptr, 0, {{u"A001", 0, 99, 8192, 4096, 1}}, {}, nullptr},
      {"a side-by-side clip takes the theater size and its crop code",
       {ClipRecord(u"A001.MP4")}, {SideCarValues{{u"ExportFormat", u"3DSBS"}, {u"Crop", u"16_9"}}},
       [](Rig& rig) {
         // Size choice 5 gives 3840 by 1080 here with the 16_9 crop, but 3840 by 2160 in the next
         // two rows, where Crop is None or absent. The height thus depends on the crop as well as
         // on the choice.
         rig.app->exportVideoModel->ExportVideoResolutionSBS = 5;
         rig.app->exportVideoModel->ExportVideoTypeTheater = 10;
       },
       0, {{u"A001", 0, 99, 3840, 1080, 6}}, {},
       [](const VRExportQueue& q) {
         // The 10 is the theater choice set above, which shows that a side-by-side clip does not
         // take its code from ExportVideoTypeFormat.
         EXPECT_EQ(q[0].param->formatCode, 10);
         // The two flags tell the theater kinds apart: side by side sets this one and leaves the
         // 2D one at 0.
         EXPECT_EQ(q[0].param->sideCarExport, 1);
         EXPECT_EQ(q[0].param->sideCarExport2D, 0);
       }},
      {"a side-by-side clip without a crop is not cropped",
       {ClipRecord(u"A001.MP4")}, {SideCarValues{{u"ExportFormat", u"3DSBS"}, {u"Crop", u"None"}}},
       [](Rig& rig) { rig.app->exportVideoModel->ExportVideoResolutionSBS = 5; }, 0,
       {{u"A001", 0, 99, 3840, 2160, 4}}, {}, nullptr},
      {"a side-by-side clip without a Crop entry is sized as type 1",
       {ClipRecord(u"A001.MP4")}, {SideCarValues{{u"ExportFormat", u"3DSBS"}}},
       [](Rig& rig) { rig.app->exportVideoModel->ExportVideoResolutionSBS = 5; }, 0,
       {{u"A001", 0, 99, 3840, 2160, 1}}, {}, nullptr},
      {"VR type 1 at 5760 stays within the encoder's width", {ClipRecord(u"A001.MP4")}, {SideCarValues{}},
       vrType1(3, 2), 0, {{u"A001", 0, 99, 5760, 2880, 2}}, {}, nullptr},
      {"VR type 1 at 6144 and 8192 is reduced, and said once",
       {ClipRecord(u"A001.MP4"), ClipRecord(u"A002.MP4")}, {SideCarValues{}, SideCarValues{}}, vrType1(2, 10), 0,
       {{u"A001", 0, 99, 6144, 3072, 3}, {u"A002", 0, 99, 6144, 3072, 3}}, {50}, nullptr},
      {"VR type 1 at 8192", {ClipRecord(u"A001.MP4")}, {SideCarValues{}}, vrType1(1, 3), 0,
       {{u"A001", 0, 99, 8192, 4096, 3}}, {50}, nullptr},
      {"VR type 1 in DPX is not reduced", {ClipRecord(u"A001.MP4")}, {SideCarValues{}}, vrType1(1, 0), 0,
       {{u"A001", 0, 99, 8192, 4096, 2}}, {}, nullptr},
      {"calibration values on the bounds are taken", {ClipRecord(u"A001.MP4")}, {Calibrated(inBounds)}, nullptr,
       0, {{u"A001", 0, 99, 8192, 4096, 1}}, {},
       [](const VRExportQueue& q) {
         EXPECT_EQ(q[0].param->calibrationValid, 1);
         // The numbers checked here have exact binary forms, so comparing doubles for equality is
         // sound.
         EXPECT_EQ(q[0].param->calibrationParams[0], -1000000.0);
         EXPECT_EQ(q[0].param->calibrationParams[3], 12.5);
         EXPECT_EQ(q[0].param->calibrationParams[4], 5000.0);
       }},
      {"a term past its bound leaves the calibration out", {ClipRecord(u"A001.MP4")}, {Calibrated(termOut)},
       nullptr, 0, {{u"A001", 0, 99, 8192, 4096, 1}}, {},
       [](const VRExportQueue& q) {
         EXPECT_EQ(q[0].param->calibrationValid, 0);
         // The refused 5000.5 is neither copied nor clamped to 5000; the parameter stays at zero.
         EXPECT_EQ(q[0].param->calibrationParams[4], 0.0);
       }},
      {"a value that is no number leaves the calibration out", {ClipRecord(u"A001.MP4")}, {Calibrated(nan)},
       nullptr, 0, {{u"A001", 0, 99, 8192, 4096, 1}}, {},
       [](const VRExportQueue& q) { EXPECT_EQ(q[0].param->calibrationValid, 0); }},
      {"the LUT is asked for a marked clip in a LUT format only",
       {Sized(ClipRecord(u"A001.MP4"), [](MediaFileInfo& r) { r.isNotBT709 = true; }), ClipRecord(u"A002.MP4")},
       {SideCarValues{}, SideCarValues{}}, [](Rig& rig) { rig.app->exportVideoModel->ExportVideoTypeFormat = 3; }, 0,
       {{u"A001", 0, 99, 8192, 4096, 1}, {u"A002", 0, 99, 8192, 4096, 1}}, {},
       [](const VRExportQueue& q) {
         // Both clips are exported in format 3, so the difference between the two records comes
         // from the isNotBT709 mark of the first.
         EXPECT_EQ(q[0].param->lutRequested, 1);
         EXPECT_EQ(q[1].param->lutRequested, 0);
       }},
      {"the GPU's flags by their meaning", {ClipRecord(u"A001.MP4")}, {SideCarValues{}},
       [](Rig& rig) {
         rig.app->menuModel->processor = 1;
         rig.app->menuModel->gpuName = u"Card";
       },
       0, {{u"A001", 0, 99, 8192, 4096, 1}}, {},
       [](const VRExportQueue& q) {
         const VRProcessorSetting& s = q[0].param->processorSetting;
         EXPECT_EQ(s.mode, 2);
         // A bit mask with bit 1 set, 1 shifted left by the device number 1, and not a count of
         // devices.
         EXPECT_EQ(s.deviceMask, 2u);
         EXPECT_EQ(s.deviceNumber, 1);
         // The device serves the transform and the upscaler, not raw
         // development.
         EXPECT_FALSE(s.useForRaw);
         EXPECT_TRUE(s.useForTransform);
         EXPECT_TRUE(s.useForUpscale);
         EXPECT_EQ(s.deviceName, u"Card");
       }},
      {"the CPU whatever the device", {ClipRecord(u"A001.MP4")}, {SideCarValues{}},
       [](Rig& rig) { rig.app->menuModel->processor = 0; }, 0, {{u"A001", 0, 99, 8192, 4096, 1}}, {},
       [](const VRExportQueue& q) {
         const VRProcessorSetting& s = q[0].param->processorSetting;
         EXPECT_EQ(s.mode, 1);
         // Without a device the mask is empty and the number is -1, since 0 could be taken for a
         // first device.
         EXPECT_EQ(s.deviceMask, 0u);
         EXPECT_EQ(s.deviceNumber, -1);
         EXPECT_FALSE(s.useForRaw || s.useForTransform || s.useForUpscale);
       }},
      {"no size for the clip: result 1", {ClipRecord(u"A001.MP4", 1000, 1000)}, {SideCarValues{}}, nullptr, 1, {},
       {}, nullptr},
      {"a missing side-car: result 6, the clip before it keeps its record",
       {ClipRecord(u"A001.MP4"), ClipRecord(u"A002.MP4")}, {SideCarValues{}, std::nullopt}, nullptr, 6,
       {{u"A001", 0, 99, 8192, 4096, 1}}, {}, nullptr},
      {"an unsupported clip: result 7", {Sized(ClipRecord(u"A001.MP4"), [](MediaFileInfo& r) { r.isSupported = false; })},
       {SideCarValues{}}, nullptr, 7, {}, {}, nullptr},
      {"a clip without frames: result 7", {ClipRecord(u"A001.MP4", 7680, 4320, 0)}, {SideCarValues{}}, nullptr, 7,
       {}, {}, nullptr},
      {"a clip without a time scale: result 7",
       {Sized(ClipRecord(u"A001.MP4"), [](MediaFileInfo& r) { r.frameRateNumerator = 0; })}, {SideCarValues{}},
       nullptr, 7, {}, {}, nullptr},
  };
  for (const CollectCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each row: the messages are compared as a whole, so leftovers from an earlier
    // row would fail this one.
    Rig rig;
    for (std::size_t i = 0; i < c.clips.size(); ++i) rig.AddClip(c.clips[i], c.sideCars[i]);
    rig.app->exportVideoModel->VideoFileNameClip = u"A001";  // what the dialog fills in for one clip
    // Runs after the default name is set, so a row can replace it, as the one with the typed name
    // does. In rows with two clips the name set above must not show up: the second clip is
    // expected as B001, B002 or A002.
    if (c.setUp) c.setUp(rig);
    VRExportQueue items;
    // The queue keeps the order of the clips, which is what lets items[i] be compared with
    // c.clips[i] and c.items[i] below.
    for (const MediaFileInfo& clip : c.clips) items.push_back({clip, {}, 1});
    // A wrong result does not end the test here, so the records are still checked. Rows with a
    // refusal need that too: with result 6 the first clip must keep its record.
    EXPECT_EQ(rig.Controller().CollectAndValidateExportSetting(items), c.result);
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      // Has to be an ASSERT, because the next line dereferences the record. A failure leaves the
      // whole test, and the remaining rows are not run.
      ASSERT_TRUE(items[i].param) << i;
      const VRExportParam& p = *items[i].param;
      EXPECT_EQ(Text(p.outputName), c.items[i].outputName) << i;
      EXPECT_EQ(p.startFrame, c.items[i].first) << i;
      EXPECT_EQ(p.endFrame, c.items[i].last) << i;
      EXPECT_EQ(p.outputWidth, c.items[i].width) << i;
      EXPECT_EQ(p.outputHeight, c.items[i].height) << i;
      EXPECT_EQ(p.projectionMode, c.items[i].projection) << i;
      // The source path keeps the full file name, while the output name above loses an upper-case
      // extension: A001.MP4 is read and A001 is written.
      EXPECT_EQ(Text(p.sourcePath), U16(rig.clips + "/") + c.clips[i].fileName) << i;
      EXPECT_EQ(Text(p.outputFolder), U16(rig.out)) << i;
    }
    // Clips from the refused one onward must have no record. In the row with the missing side-car
    // this looks at the second clip.
    for (std::size_t i = c.items.size(); i < items.size(); ++i) EXPECT_FALSE(items[i].param) << i;
    EXPECT_EQ(rig.messages, c.messages);
    // Depends on the expected result, as these checks dereference records without asking whether
    // they are there.
    if (c.more && c.result == 0) c.more(items);
  }
}

// The range a side-car's texts give equals libavutil's reading of the same
// timecodes, less the clip's first timecode.
TEST(VideoExportSettings, FrameRangeMatchesTheTimecodeReadingOfLibavutil) {
  // Frames per second are rate divided by scale, so 30000 over 1001 is about 29.97.
  struct Rate {
    std::uint32_t rate, scale;
    bool dropFrame;
  } rates[] = {{25, 1, false}, {30000, 1001, true}, {60000, 1001, true}};
  for (const Rate& r : rates) {
    SCOPED_TRACE(r.rate);
    // libavutil takes the drop-frame flag from the separator before the frames: anything but a
    // colon there means drop frame.
    const char sep = r.dropFrame ? ';' : ':';
    // Turns a timecode into the frame number libavutil counts for it. The separator and rate come
    // from the current row.
    const auto avFrame = [&](const std::string& hms, const std::string& ff) {
      AVTimecode tc{};
      const std::string text = hms + sep + ff;
      EXPECT_EQ(av_timecode_init_from_string(&tc, AVRational{static_cast<int>(r.rate), static_cast<int>(r.scale)},
                                             text.c_str(), nullptr),
                0)
          << text;
      return static_cast<std::int64_t>(tc.start);
    };
    const std::int64_t start = avFrame("01:00:00", "00");
    // Frame 04 exists at all three rates: at the start of this minute drop frame skips numbers 00
    // and 01 at 29.97 and 00 to 03 at 59.94. At 25 the result is 60 * 25 + 4 = 1504, at 29.97 it
    // is 1800 + 4 - 2 = 1802.
    const std::int64_t in = avFrame("01:01:00", "04") - start;  // the minute skips frame numbers with drop frame
    // At 25 this is 754 * 25 + 10 = 18860. At 29.97 it is 754 * 30 + 10 less two numbers for each
    // of 11 minutes, as the tenth skips none: 22608.
    const std::int64_t out = avFrame("01:12:34", "10") - start;
    Rig rig;
    // The clip must be longer than the largest out point, about 45200 frames at 59.94, or the end
    // would be cut to the last frame and the comparison would say nothing.
    MediaFileInfo clip = ClipRecord(u"A001.MP4", 7680, 4320, 400000);
    clip.frameRateNumerator = r.rate;
    clip.frameRateDenominator = r.scale;
    clip.isDropFrame = r.dropFrame;
    // The first timecode is given as a frame count, with the skipped numbers already taken off.
    clip.startTimecode = static_cast<std::uint32_t>(start);
    // The texts use colons at every rate, so they do not show drop frame; the controller has to go
    // by the clip's isDropFrame.
    rig.AddClip(clip, SideCarValues{{u"InPoint", u"01:01:00:04"}, {u"OutPoint", u"01:12:34:10"}});
    VRExportQueue items{{clip, {}, 1}};
    ASSERT_EQ(rig.Controller().CollectAndValidateExportSetting(items), 0);
    EXPECT_EQ(items[0].param->startFrame, in);
    EXPECT_EQ(items[0].param->endFrame, out);
    // The exported length in whole seconds goes to the usage statistics.
    ASSERT_EQ(rig.usage.durations.size(), 1u);
    // Both ends are exported, hence the + 1. At 25 that is 17357 frames, or 694.28 seconds, which
    // rounds to 694.
    EXPECT_EQ(rig.usage.durations[0], std::llround(static_cast<double>(out - in + 1) * r.scale / r.rate));
  }
}

TEST(VideoExportSettings, TheaterClipsInEachWorkingStyle) {
  // twoD sets both the clip's category and the list's working style, so the two always agree in
  // these rows.
  struct Row {
    bool twoD;
    const char16_t* exportFormat;
    std::int32_t code;
    bool sideBySide, pi;
  } rows[] = {
      {false, u"3DSBS", 10, true, false}, {true, u"2DTheater", 10, false, true},
      {false, u"VR", 2, false, false},    {true, u"VR", 4, false, false},
  };
  for (const Row& row : rows) {
    Rig rig;
    MediaFileInfo clip = ClipRecord(u"A001.MP4");
    if (row.twoD) clip.clipCategory = 3;
    rig.AddClip(clip, SideCarValues{{u"ExportFormat", row.exportFormat}});
    rig.app->categorizeListModel->Is2DFormat = row.twoD;
    // The three choices differ, so the returned code shows which one was read: 10 for theater
    // clips, 2 for other clips and 4 for other clips in the 2D style.
    rig.app->exportVideoModel->ExportVideoTypeTheater = 10;
    rig.app->exportVideoModel->ExportVideoTypeFormat = 2;
    rig.app->exportVideoModel->ExportVideoTypeFormat2D = 4;
    // Both start as true, so a call that left them untouched would fail in each row.
    bool sideBySide = true, pi = true;
    EXPECT_EQ(rig.Controller().GetCurrentFileTypeExport(clip, sideBySide, pi), row.code) << row.twoD;
    EXPECT_EQ(sideBySide, row.sideBySide);
    EXPECT_EQ(pi, row.pi);
  }
  // Without a side-car the clip is no theater clip.
  Rig rig;
  MediaFileInfo clip = ClipRecord(u"A001.MP4");
  rig.AddClip(clip, std::nullopt);
  rig.app->exportVideoModel->ExportVideoTypeFormat = 11;
  // True again before the call: without a side-car both must be cleared, not just left alone.
  bool sideBySide = true, pi = true;
  EXPECT_EQ(rig.Controller().GetCurrentFileTypeExport(clip, sideBySide, pi), 11);
  EXPECT_FALSE(sideBySide || pi);
}

// The one read of a clip's side-car both export controllers share: each
// case sets a few entries in memory and checks what the record gives for
// them, the rest keeping their defaults.
struct SideCarRecordCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // Decides whether 2DTheater counts: category 3 accepts it and category 1 does not.
  std::int32_t clipCategory;
  std::vector<std::pair<SideCarXmlName, std::u16string>> entries;
  std::function<void(const VRExportSideCarValues&)> check;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failure would print the raw bytes of the case.
void PrintTo(const SideCarRecordCase& c, std::ostream* out) { *out << c.name; }

using X = SideCarXmlName;
const SideCarRecordCase kSideCarRecordCases[] = {
    {"NoEntriesGiveTheDefaults", 1, {},
     [](const VRExportSideCarValues& v) {
       EXPECT_FALSE(v.theater);
       EXPECT_EQ(v.crop, 102);  // the reader's 2D framing of 16:9 without a Crop entry
       EXPECT_FALSE(v.cropRead);
       EXPECT_FALSE(v.inOutRead || v.calibrationOn || v.resultRead || v.result || v.paramsRead);
       EXPECT_EQ(v.pan, 0);
       // With -1 for no entry, a development frame of 0 remains a value of its own.
       EXPECT_EQ(v.developFrame, -1);
       EXPECT_FALSE(v.stabilisation);
       EXPECT_EQ(v.stabilisationMode, 1);
       EXPECT_EQ(v.stabilisationMode2, 0);
       EXPECT_FALSE(v.lensMask || v.lensMask3DSBS || v.sharpness2 || v.autoTilt || v.autoRoll);
     }},
    {"SideBySideWithoutCrop", 1, {{X::ExportFormat, u"3DSBS"}},
     [](const VRExportSideCarValues& v) {
       EXPECT_TRUE(v.theater);
       EXPECT_EQ(v.crop, 6);
       // The crop code alone does not tell whether the entry was there. The controller needs this
       // flag: its row without a Crop entry expects projection 1 and not the 6 given here.
       EXPECT_FALSE(v.cropRead);
     }},
    {"SideBySideUncropped", 2, {{X::ExportFormat, u"3DSBS"}, {X::Crop, u"None"}},
     [](const VRExportSideCarValues& v) {
       EXPECT_TRUE(v.theater);
       EXPECT_EQ(v.crop, 4);
       // None is a value like any other, so the entry counts as read and the code 4 is to be used.
       EXPECT_TRUE(v.cropRead);
     }},
    {"TwoDTheaterOfAStereoClipIsNoTheater", 1, {{X::ExportFormat, u"2DTheater"}},
     [](const VRExportSideCarValues& v) { EXPECT_FALSE(v.theater); }},
    {"TwoDTheaterFourByThree", 3, {{X::ExportFormat, u"2DTheater"}, {X::Crop, u"4_3"}},
     [](const VRExportSideCarValues& v) {
       EXPECT_TRUE(v.theater);
       EXPECT_EQ(v.crop, 104);
     }},
    {"MarksOnlyInPairs", 1, {{X::InPoint, u"00:00:01:00"}},
     [](const VRExportSideCarValues& v) { EXPECT_FALSE(v.inOutRead); }},
    {"BothMarks", 1, {{X::InPoint, u"00:00:01:00"}, {X::OutPoint, u"00:00:02:15"}},
     [](const VRExportSideCarValues& v) {
       EXPECT_TRUE(v.inOutRead);
       // The marks stay texts at this stage; turning them into frames needs the clip's rate and
       // first timecode.
       EXPECT_EQ(v.inPoint, u"00:00:01:00");
       EXPECT_EQ(v.outPoint, u"00:00:02:15");
     }},
    {"ResultZeroIsReadButNamesNoCalibration", 1, {{X::Status, u"ON"}, {X::Result, u"0"}},
     [](const VRExportSideCarValues& v) {
       EXPECT_TRUE(v.calibrationOn);
       // resultRead says that the entry exists and result that it is not zero, so a Result of 0
       // sets only the first.
       EXPECT_TRUE(v.resultRead);
       EXPECT_FALSE(v.result);
     }},
    {"EightParameters", 1,
     {{X::Result, u"2"}, {X::Param1, u"1.5"}, {X::Param2, u"2"}, {X::Param3, u"3"}, {X::Param4, u"4"},
      {X::Param5, u"-5"}, {X::Param6, u"6"}, {X::Param7, u"7"}, {X::Param8, u"8.25"}},
     [](const VRExportSideCarValues& v) {
       EXPECT_TRUE(v.result);
       // There is no Status entry in this row, so reading the parameters does not depend on
       // calibration being switched on.
       EXPECT_TRUE(v.paramsRead);
       EXPECT_EQ(v.params[0], 1.5);
       EXPECT_EQ(v.params[4], -5.0);
       EXPECT_EQ(v.params[7], 8.25);
     }},
    {"SevenParametersAreNone", 1,
     {{X::Param1, u"1"}, {X::Param2, u"2"}, {X::Param3, u"3"}, {X::Param4, u"4"}, {X::Param5, u"5"},
      {X::Param6, u"6"}, {X::Param7, u"7"}},
     [](const VRExportSideCarValues& v) {
       EXPECT_FALSE(v.paramsRead);
       // The parameters come all together or not at all: Param1 says 1, yet without Param8 the
       // value stays 0.
       EXPECT_EQ(v.params[0], 0.0);
     }},
    {"HorizonOnlyAsThree", 1, {{X::Pan, u"12"}, {X::Tilt, u"-3"}},
     [](const VRExportSideCarValues& v) { EXPECT_EQ(v.pan, 0); }},
    {"HorizonAndMasks", 1,
     {{X::Pan, u"12"}, {X::Tilt, u"-3"}, {X::Roll, u"7"}, {X::LensMask, u"ON"}, {X::LensMask3DSBS, u"ON"}},
     [](const VRExportSideCarValues& v) {
       // Pan, Tilt and Roll count only as a set. The row above lacks Roll and expects pan 0
       // although its entry says 12.
       EXPECT_EQ(v.pan, 12);
       EXPECT_EQ(v.tilt, -3);
       EXPECT_EQ(v.roll, 7);
       EXPECT_TRUE(v.lensMask);
       EXPECT_TRUE(v.lensMask3DSBS);
     }},
    {"StabilisationAndAutoTilt", 1,
     {{X::STAB_Status, u"ON"}, {X::Mode, u"2"}, {X::Mode2, u"3"}, {X::AutoTilt, u"ON"}, {X::SHARPNESS2_Status, u"ON"}},
     [](const VRExportSideCarValues& v) {
       EXPECT_TRUE(v.stabilisation);
       EXPECT_EQ(v.stabilisationMode, 2);
       EXPECT_EQ(v.stabilisationMode2, 3);
       EXPECT_TRUE(v.autoTilt);
       EXPECT_FALSE(v.autoRoll);
       EXPECT_TRUE(v.sharpness2);
     }},
    {"DevelopmentFrame", 1, {{X::Frame, u"42"}, {X::ISOSpeed, u"1600"}},
     [](const VRExportSideCarValues& v) {
       EXPECT_EQ(v.developFrame, 42);
       EXPECT_EQ(v.develop.isoSpeed, 1600);
     }},
};

class ExportSideCarRecord : public ::testing::TestWithParam<SideCarRecordCase> {};

TEST_P(ExportSideCarRecord, OneReadGivesWhatTheEntriesSay) {
  const SideCarRecordCase& c = GetParam();
  CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
  ASSERT_TRUE(sideCar);
  // SetValue takes the value first and the entry's name second. A failed write ends the test,
  // since the check would otherwise judge an incomplete side-car.
  for (const auto& [key, value] : c.entries) ASSERT_TRUE(sideCar->SetValue(value, SideCarXmlNameText(key)));
  MediaFileInfo clip = ClipRecord(u"A001.MP4");
  clip.clipCategory = c.clipCategory;
  c.check(VRReadExportSideCarValues(sideCar, clip));
}

INSTANTIATE_TEST_SUITE_P(Entries, ExportSideCarRecord, ::testing::ValuesIn(kSideCarRecordCases),
                         [](const ::testing::TestParamInfo<SideCarRecordCase>& info) {
                           return std::string(info.param.name);
                         });

// The prefix Entries puts the parameterised tests in a suite of their own, so this plain test can
// use the same name.
TEST(ExportSideCarRecord, NoSideCarGivesEveryDefault) {
  const VRExportSideCarValues v = VRReadExportSideCarValues({}, ClipRecord(u"A001.MP4"));
  EXPECT_FALSE(v.theater);
  // No side-car gives 0, while an empty side-car gives 102, so the two cases must not be merged.
  EXPECT_EQ(v.crop, 0);
  EXPECT_FALSE(v.cropRead || v.paramsRead || v.resultRead);
  EXPECT_EQ(v.developFrame, -1);
  EXPECT_EQ(v.stabilisationMode, 1);
}

}  // namespace
}  // namespace exporttest
