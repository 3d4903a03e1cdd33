/*
 * Pins down the contracts that callers of the plain record types lean on: the values a fresh
 * record starts with, what survives a copy, and who owns a record once it is posted. Default
 * checks compare a newly built record with literal numbers, so changing one of those defaults
 * means changing the test too. Copy checks fill a record, copy it, and compare both contents and
 * buffer addresses. The last test swaps a process-wide poster in and out, so it has to leave none
 * installed behind it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/moviekit/FBCMovieKitInitParams.h"
#include "app/moviekit/FBCMovieKitMediaRecords.h"
#include "app/moviekit/VRMainWindowPoster.h"

namespace {

TEST(InitParams, TransformRecordDefaultsApplyNoCalibration) {
  FBCMovieKitMovieOptraIFTaskInitParam p;
  EXPECT_EQ(p.calibrationValues[0], 1000001.0);
  EXPECT_GT(p.calibrationValues[0], 1000000.0);  // outside what the transform accepts
  // The out-of-range mark sits in entry 0 alone. The other seven are ordinary zeros and cannot
  // tell an unset array from a filled one.
  for (int i = 1; i < 8; ++i) EXPECT_EQ(p.calibrationValues[i], 0.0);
  EXPECT_FALSE(p.calibrationValid);
  EXPECT_EQ(p.pan, 6);
  EXPECT_EQ(p.tilt, 0);
  EXPECT_EQ(p.roll, 0);
  EXPECT_FALSE(p.format.known);
  EXPECT_EQ(p.format.container, VRExportContainer::None);
  EXPECT_EQ(p.projectionMode, 1);
  EXPECT_EQ(p.gammaCode, 66);
  EXPECT_EQ(p.colorSpaceCode, 0);
  EXPECT_EQ(p.stabilisationCorrection, 1);
  EXPECT_EQ(p.processorSetting.mode, 1);
  EXPECT_EQ(p.processorSetting.deviceNumber, -1);
  EXPECT_TRUE(p.sdk.IsEmpty());
  EXPECT_FALSE(p.sourcePath);
}

TEST(InitParams, ProcessorSettingIsCopiedWhole) {
  VRProcessorSetting gpu;
  gpu.mode = 2;
  gpu.deviceMask = 1u << 1;
  gpu.memory = {8, 6};
  gpu.useForRaw = true;
  gpu.useForUpscale = true;
  gpu.deviceNumber = 1;
  // Each field set here differs from zero or empty, so a setter that dropped one would be noticed
  // as long as the comparison looks at it.
  gpu.deviceName = u"Second card";
  FBCMovieKitMovieOptraIFTaskInitParam transform;
  FBCMovieKitDLUpscaleTaskInitParam upscale;
  VRExportMultiplexerInitParam mux;
  transform.SetProcessorSetting(gpu);
  upscale.SetProcessorSetting(gpu);
  mux.SetProcessorSetting(gpu);
  EXPECT_EQ(transform.processorSetting, gpu);
  EXPECT_EQ(upscale.processorSetting, gpu);
  EXPECT_EQ(mux.processorSetting, gpu);
  // Checked apart from the whole-record comparison, so the name is covered even if operator== were
  // to pass over it.
  EXPECT_EQ(mux.processorSetting.deviceName, u"Second card");
}

TEST(InitParams, OtherRecordDefaults) {
  FBCMovieKitMovieImagePixelConverterTaskInitParam converter;
  EXPECT_TRUE(converter.fullRange);
  EXPECT_EQ(converter.converterKind, 0);
  EXPECT_EQ(converter.blockSize, 0);
  EXPECT_FALSE(converter.videoInfo.HasStream());

  FBCMovieKitDLUpscaleTaskInitParam upscale;
  EXPECT_EQ(upscale.projectionMode, 1);
  EXPECT_EQ(upscale.commonInfo.analyzed, 0);
  EXPECT_EQ(upscale.commonInfo.fileKind, 0u);
  // A zero first character makes the text empty, so it can be read as a string without having been
  // filled.
  EXPECT_EQ(upscale.commonInfo.fileName[0], u'\0');
  EXPECT_EQ(upscale.commonInfo.bodySerialNumber[0], '\0');
  EXPECT_EQ(upscale.videoInfo.width, 0u);
  EXPECT_EQ(upscale.firstFrame, 0);

  VRExportMultiplexerInitParam mux;
  EXPECT_FALSE(mux.format.known);
  EXPECT_EQ(mux.format.container, VRExportContainer::None);
  EXPECT_EQ(mux.gamutKind, 2);
  EXPECT_EQ(mux.gammaKind, 5);
  EXPECT_EQ(mux.projectionMode, 1);
  EXPECT_EQ(mux.hevc, 0);
  EXPECT_TRUE(mux.outputName.empty());
  EXPECT_FALSE(mux.audioInfo.HasStream());
  EXPECT_FALSE(mux.timecodeInfo.HasStream());
}

TEST(InitParams, AudioAndTimecodeCopiesAreIndependent) {
  VRExportMultiplexerInitParam mux;
  // Copying a record that has no buffer must give null and size 0, not an allocation of zero
  // bytes.
  BasicAudioInfo empty = mux.GetAudioInfo();
  EXPECT_EQ(empty.buffer.data, nullptr);
  EXPECT_EQ(empty.buffer.size, 0u);

  // Twelve bytes: a big-endian length of 12, a four-character type and four bytes of content.
  const unsigned char entry[] = {0, 0, 0, 12, 's', 'o', 'w', 't', 1, 2, 3, 4};
  ASSERT_TRUE(mux.audioInfo.buffer.Assign(entry, sizeof entry));
  mux.audioInfo.streamIndex = 2;
  mux.audioInfo.sampleRate = 48000;
  BasicAudioInfo copy = mux.GetAudioInfo();
  // Stops the test on a wrong size, since the memcmp below would otherwise read past a shorter
  // copy.
  ASSERT_EQ(copy.buffer.size, sizeof entry);
  // Equal bytes at different addresses show a deep copy. With a shared pointer, a later Assign on
  // the original could change or free what the copy holds.
  EXPECT_NE(copy.buffer.data, mux.audioInfo.buffer.data);
  EXPECT_EQ(std::memcmp(copy.buffer.data, entry, sizeof entry), 0);
  EXPECT_EQ(copy.sampleRate, 48000u);
  EXPECT_EQ(copy.streamIndex, 2u);

  mux.timecodeInfo.streamIndex = 3;
  mux.timecodeInfo.timecodeFlags = 1;
  mux.timecodeInfo.framesPerSecond = 30;
  mux.timecodeInfo.firstSample[3] = 9;
  // Takes just the first 4 of the 12 bytes, so the copy must report 4: the length passed in
  // counts, not the one written in the data.
  ASSERT_TRUE(mux.timecodeInfo.buffer.Assign(entry, 4));
  BasicTimecodeInfo timecode = mux.GetTimecodeInfo();
  EXPECT_EQ(timecode.framesPerSecond, 30);
  EXPECT_EQ(timecode.timecodeFlags, 1u);
  EXPECT_EQ(timecode.firstSample[3], 9);
  ASSERT_EQ(timecode.buffer.size, 4u);
  EXPECT_NE(timecode.buffer.data, mux.timecodeInfo.buffer.data);
}

TEST(MediaRecords, AssignBufferRules) {
  BasicAudioInfo record;
  const unsigned char data[] = {1, 2, 3};
  ASSERT_TRUE(record.buffer.Assign(data, 3));
  // Data with length 0 and null with a length are refused and keep the buffer.
  EXPECT_FALSE(record.buffer.Assign(data, 0));
  EXPECT_FALSE(record.buffer.Assign(nullptr, 3));
  // Looked at after both refusals, so neither of them may have cleared or resized the buffer.
  EXPECT_EQ(record.buffer.size, 3u);
  // Null with 0 empties it.
  EXPECT_TRUE(record.buffer.Assign(nullptr, 0));
  EXPECT_EQ(record.buffer.data, nullptr);
  EXPECT_EQ(record.buffer.size, 0u);
}

TEST(MediaRecords, CommonInfoCopyCutsTextsToTheirFields) {
  BasicCommonInfo source;
  std::memset(source.bodySerialNumber, 'S', sizeof source.bodySerialNumber);  // 32 characters, no terminator
  // Six bytes are the five letters and their terminator.
  std::memcpy(source.make, "Maker", 6);
  source.fileSize = 1234;
  BasicCommonInfo copy;
  // Assigned to an existing record rather than built from it, so that the assignment operator is
  // what runs.
  copy = source;
  // The 32-byte field keeps 31 characters and gives its last byte to the terminator. Without that,
  // building the string would run on into whatever follows the field.
  EXPECT_EQ(std::string(copy.bodySerialNumber), std::string(31, 'S'));
  EXPECT_STREQ(copy.make, "Maker");
  EXPECT_EQ(copy.fileSize, 1234u);
  copy = copy;  // self-assignment changes nothing
  EXPECT_STREQ(copy.make, "Maker");
}

// Narrows each UTF-16 unit to one char, which is right for ASCII text such as digits, colons and
// "DF". The pointer must not be empty.
std::string Text(const CUSharedPtr<CUStringWin>& text) {
  std::string out;
  for (char16_t c : text->View()) out += static_cast<char>(c);
  return out;
}

TEST(TimecodeInfoEX, DescriptionAndOrder) {
  struct Value {
    // Plain ints let the failure message further down print numbers; a std::uint8_t would be
    // streamed as a character.
    int h, m, s, f;
    bool df;
  };
  auto make = [](Value v) {
    TimecodeInfoEX t;
    t.hours = static_cast<std::uint8_t>(v.h);
    t.minutes = static_cast<std::uint8_t>(v.m);
    t.seconds = static_cast<std::uint8_t>(v.s);
    t.frames = static_cast<std::uint8_t>(v.f);
    t.dropFrame = v.df;
    return t;
  };
  // Fields are written without leading zeros, and the suffix appears for drop frame alone.
  EXPECT_EQ(Text(make({1, 2, 3, 4, true}).Description()), "1:2:3:4 DF");
  EXPECT_EQ(Text(make({0, 0, 0, 0, false}).Description()), "0:0:0:0");
  EXPECT_EQ(Text(make({23, 59, 59, 29, false}).Description()), "23:59:59:29");

  struct Order {
    Value a, b;
    bool less;
  };
  // Several rows set lower fields against a higher one: 10:0:0:0 is not less than 9:59:59:29,
  // because the hours decide although every other field is smaller. The equal pair shows that the
  // order is strict.
  const Order cases[] = {
      {{10, 0, 0, 0, false}, {9, 59, 59, 29, false}, false},
      {{9, 59, 59, 29, false}, {10, 0, 0, 0, false}, true},
      {{1, 2, 3, 4, false}, {1, 2, 3, 4, false}, false},
      {{1, 2, 3, 4, true}, {1, 2, 3, 4, false}, false},  // drop frame takes no part
      {{1, 2, 3, 4, false}, {1, 2, 3, 5, false}, true},
      {{1, 2, 4, 0, false}, {1, 2, 3, 29, false}, false},
      {{1, 3, 0, 0, false}, {1, 2, 59, 29, false}, false},
  };
  for (const Order& c : cases) {
    EXPECT_EQ(make(c.a).IsLess(make(c.b)), c.less)
        << c.a.h << ":" << c.a.m << ":" << c.a.s << ":" << c.a.f << " < " << c.b.h << ":" << c.b.m << ":" << c.b.s
        << ":" << c.b.f;
  }
}

TEST(SettingRecords, Defaults) {
  VROptraSetting optra;
  EXPECT_EQ(optra.inputPixelFormat, 0);
  EXPECT_EQ(optra.decodeLevel, 1u);
  EXPECT_EQ(optra.outputKind, 3);
  EXPECT_EQ(optra.calibrationStatus, -1);
  EXPECT_EQ(optra.calibrationQuality[3], -1.0);
  EXPECT_TRUE(optra.calibrationCorrection);
  EXPECT_TRUE(optra.lensMask);
  EXPECT_FALSE(optra.stabilisationEnabled);
  EXPECT_EQ(optra.stabilisationCorrection, 1);
  EXPECT_EQ(optra.stabilisationMode, 2);
  EXPECT_TRUE(optra.lensImageAdjustState);
  VROptraSetting copy(optra);
  // The field's default is not zero, so a copy that came out blank would fail here.
  EXPECT_EQ(copy.stabilisationMode, 2);

  VRRAWDevelopSetting raw;
  EXPECT_EQ(raw.developFrame, -1);
  struct Word {
    int index;
    std::uint32_t value;
  };
  // Pairs of word index and expected value. Words that are not listed are not checked, so a pass
  // says nothing about them.
  const Word develop[] = {{0, 0}, {1, 0x40102}, {2, 0x10001}, {3, 1}, {4, 0xFFFFFFFF}, {5, 0xFFFFFFFF},
                          {6, 0}, {10, 1},      {11, 5},      {17, 2}, {18, 1},         {27, 0}};
  for (const Word& w : develop) EXPECT_EQ(raw.develop.words[w.index], w.value) << "development word " << w.index;
  const Word decode[] = {{0, 64}, {1, 0x40002}, {2, 0x10001}, {3, 1}, {4, 1},  {5, 0},
                         {9, 1},  {11, 0x20001}, {12, 1},     {13, 0x20001}, {14, 1}, {15, 1}};
  for (const Word& w : decode) EXPECT_EQ(raw.decode.words[w.index], w.value) << "decode word " << w.index;
  VRRAWDevelopSetting rawCopy(raw);
  EXPECT_EQ(rawCopy.decode.words[13], 0x20001u);
}

class RecordingPoster : public VRMainWindowPoster {
 public:
  // Takes ownership and appends to both vectors in step, so messages[i] belongs to records[i]. A
  // null record is stored too, which keeps the indices aligned.
  void Post(std::uint32_t message, std::unique_ptr<VRMainWindowRecord> record) override {
    messages.push_back(message);
    records.push_back(std::move(record));
  }
  std::vector<std::uint32_t> messages;
  std::vector<std::unique_ptr<VRMainWindowRecord>> records;
};

TEST(MainWindowPoster, PostsReachTheInstalledPosterAndRecordsAreFreedWithoutOne) {
  auto record = std::make_unique<VRRawImageInfoRecord>();
  record->values = {1, 2, 3};
  // Relies on no poster being installed yet. The record is moved into the call, so it is gone
  // afterwards even though the result is false.
  EXPECT_FALSE(VRPostToMainWindow(kVRMsgRawImageInfo, std::move(record)));
  // Held here as well, so the recorded messages can still be read after the poster is uninstalled.
  auto poster = std::make_shared<RecordingPoster>();
  VRSetMainWindowPoster(poster);
  auto calibration = std::make_unique<VRStillCalibrationRecord>();
  EXPECT_EQ(calibration->status, -1);
  EXPECT_EQ(calibration->quality[0], -1.0);
  calibration->sourcePath = u"/clips/A.JPG";
  EXPECT_TRUE(VRPostToMainWindow(kVRMsgStillCalibration, std::move(calibration)));
  // A message may travel without a record; it still counts as delivered.
  EXPECT_TRUE(VRPostToMainWindow(kVRMsgContinueExportVideo, nullptr));
  // Uninstalled before the ASSERT lines, which leave the test early on failure and would otherwise
  // leave this poster in place for later tests.
  VRSetMainWindowPoster(nullptr);
  // Fixes both the order of arrival and the numeric values of the two message constants. It also
  // guards the indexing of records below.
  ASSERT_EQ(poster->messages, (std::vector<std::uint32_t>{40813, 40802}));
  // Records are kept by their base type; the cast gives null if a different kind arrived.
  auto* still = dynamic_cast<VRStillCalibrationRecord*>(poster->records[0].get());
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->sourcePath, u"/clips/A.JPG");
  EXPECT_EQ(poster->records[1], nullptr);
}

}  // namespace
