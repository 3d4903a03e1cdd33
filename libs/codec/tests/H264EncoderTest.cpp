/*
 * Checks the H.264 encoder at two depths. The first tests give HLXMediaFoundationH264VideoEncoder
 * a FakeTransform that records the properties, media types and events it receives, so its requests
 * can be compared without coding a picture. The later ones run HLXH264VideoEncoder: generated NV12
 * pictures go in through Encode, a callback gathers the outputs in a vector, and for the stream
 * cases the joined bytes are read back with ffprobe and ffmpeg. Initialization has to come before
 * buffers and samples, and a last Encode call with number -1 and no sample ends the stream before
 * the outputs are counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libs/codec/HLXH264VideoEncoder.h"
#include "libs/codec/HLXH264VideoEncoderImpl.h"
#include "libs/codec/HLXMediaFoundationH264VideoEncoder.h"
#include "libs/codec/HLX_H264Stuffs.h"
#include "libs/codec/tests/CodecTestSupport.h"
#include "libs/codec/tests/FakeTransform.h"
#include "platform/debug/Debug.h"

using namespace hlx::mf;
using codec_test::FakeTransform;

namespace {

HLXVideoParams Video(std::uint32_t width, std::uint32_t height) {
  HLXVideoParams p;
  p.width = width;
  p.height = height;
  return p;
}

// The encoder owns the transform through its unique_ptr; fake is a plain second pointer for
// looking inside, valid as long as encoder lives and not to be deleted here. Members are
// initialized in the order declared, so fake has to stay above encoder.
struct FakeEncoder {
  FakeTransform* fake = new FakeTransform;
  HLXMediaFoundationH264VideoEncoder encoder{std::unique_ptr<Transform>(fake)};

  // Matches property and value together: a property that was set to another value counts as not
  // there.
  bool Has(CodecProperty p, std::uint32_t value) const {
    return std::find(fake->properties.begin(), fake->properties.end(), std::make_pair(p, value)) !=
           fake->properties.end();
  }
  // Matches on the property alone, whatever the value. Tests use it to show that a property was
  // not sent at all, which Has could not show.
  bool Touched(CodecProperty p) const {
    return std::any_of(fake->properties.begin(), fake->properties.end(), [&](auto& e) { return e.first == p; });
  }
};

}  // namespace

// --- the bit-rate rule and the requested rate ---

struct RateCase {
  std::uint32_t width, height, num, den;
  // The result expected from GetMaxBitRate. Where it is false, rate and level are expected to be
  // set to 0, not left as they were.
  bool fits;
  std::uint64_t maxBitRate;
  float level;
  // 80 percent of maxBitRate: 24000000 * 80 / 100 = 19200000 for 1920x1080.
  std::uint64_t average;  // at ratio 80
};

class H264BitRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(H264BitRate, LevelLimitAndAverageRequested) {
  const RateCase& c = GetParam();
  // Both start at 1, so the refused case can tell an output set to 0 from one that was not
  // written.
  std::uint64_t rate = 1;
  float level = 1;
  EXPECT_EQ(HLX_H264Stuffs::GetMaxBitRate(c.width, c.height, c.num, c.den, &rate, &level), c.fits);
  EXPECT_EQ(rate, c.maxBitRate);
  EXPECT_FLOAT_EQ(level, c.level);

  std::vector<std::string> texts;
  // Each text is copied into a string, because a string_view does not own its characters.
  hlx::debug::SetCapture([&](std::string_view t) { texts.emplace_back(t); });
  FakeEncoder f;
  HLXVideoParams p = Video(c.width, c.height);
  p.frameRateNum = c.num;
  p.frameRateDen = c.den;
  // Expected to succeed for the 16384x8192 case too: through the fake transform a picture beyond
  // the levels is still initialized, with an average bit rate of 0.
  ASSERT_EQ(f.encoder.InitializeEncoder(p), S_OK);
  hlx::debug::SetCapture({});
  // The fallback 1 equals none of the expected rates, so a missing attribute fails even where 0 is
  // expected.
  EXPECT_EQ(f.fake->outputType->UInt32Or(MF_MT_AVG_BITRATE, 1), c.average);
  // Compared as a whole text, so the blank before the newline counts.
  std::string expected = "maxBitRate=" + std::to_string(c.maxBitRate) + ", ratio=80, averageBitRate=" +
                         std::to_string(c.average) + " \n";
  EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
}

// The level depends on macroblocks per picture and per second. 1920x1080 is 120 x 68 = 8160
// macroblocks, about 244,555 a second at 30000/1001, which level 4.0 still holds. 16384x8192 is
// 1024 x 512 = 524288 macroblocks, more than the highest H.264 level allows.
INSTANTIATE_TEST_SUITE_P(
    Cases, H264BitRate,
    ::testing::Values(RateCase{4096, 2048, 30000, 1001, true, 288000000, 5.1f, 230400000},
                      RateCase{3840, 2160, 30000, 1001, true, 288000000, 5.1f, 230400000},
                      RateCase{1920, 1080, 30000, 1001, true, 24000000, 4.0f, 19200000},
                      RateCase{8192, 4096, 60000, 1001, true, 288000000, 6.1f, 230400000},
                      RateCase{16, 16, 1, 1, true, 76800, 1.0f, 61440},
                      RateCase{16384, 8192, 30000, 1001, false, 0, 0.0f, 0}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, and they must be
      // unique. The first case becomes 4096x2048_30000_1001.
      const RateCase& c = info.param;
      return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" + std::to_string(c.num) + "_" +
             std::to_string(c.den);
    });

// --- what the encoder asks of its transform ---

TEST(H264EncoderSetup, CodecPropertiesFollowTheParameters) {
  FakeEncoder f;
  HLXVideoParams p = Video(640, 360);
  p.gopSize = 15;
  p.bFrames = 2;
  ASSERT_EQ(f.encoder.InitializeEncoder(p), S_OK);
  EXPECT_TRUE(f.Has(CODECAPI_AVEncH264CABACEnable, 1));
  EXPECT_TRUE(f.Has(CODECAPI_AVEncMPVDefaultBPictureCount, 2));
  EXPECT_TRUE(f.Has(CODECAPI_AVEncMPVGOPSize, 15));
  EXPECT_TRUE(f.Has(CODECAPI_AVEncCommonQuality, 100));
  // This record keeps its default layout; the next test shows that layout 2 is what brings in the
  // slice properties.
  EXPECT_FALSE(f.Touched(CODECAPI_AVEncSliceControlMode));
  EXPECT_FALSE(f.Touched(CODECAPI_AVEncSliceControlSize));
  // Output type before input type, both on stream 0.
  ASSERT_GE(f.fake->events.size(), 2u);
  // The order matters because the H.264 encoder transform of Media Foundation wants its output
  // type before its input type. If the output type never came, out is the end iterator and the
  // comparison fails.
  auto out = std::find(f.fake->events.begin(), f.fake->events.end(), "output type on 0");
  auto in = std::find(f.fake->events.begin(), f.fake->events.end(), "input type on 0");
  EXPECT_LT(out, in);
  // 100 is the profile_idc of High.
  EXPECT_EQ(f.fake->outputType->UInt32Or(MF_MT_MPEG2_PROFILE, 0), 100u);

  // A fresh pair, so that nothing recorded for the first encoder is found here. With cabac 0 the
  // property is left out altogether instead of being sent as 0.
  FakeEncoder noCabac;
  p.cabac = 0;
  ASSERT_EQ(noCabac.encoder.InitializeEncoder(p), S_OK);
  EXPECT_FALSE(noCabac.Touched(CODECAPI_AVEncH264CABACEnable));
}

TEST(H264EncoderSetup, StackedLayoutAsksForSlicesOfMacroblockRows) {
  FakeEncoder f;
  HLXVideoParams p = Video(2048, 4096);
  p.layout = 2;
  ASSERT_EQ(f.encoder.InitializeEncoder(p), S_OK);
  // Mode 2 measures slices in rows of macroblocks. A size of 32 is then 32 * 16 = 512 luma lines,
  // which cuts the 4096 lines of this picture into 8 slices.
  EXPECT_TRUE(f.Has(CODECAPI_AVEncSliceControlMode, 2));
  EXPECT_TRUE(f.Has(CODECAPI_AVEncSliceControlSize, 32));

  FakeEncoder noSliceSize;
  // Has to be set before InitializeEncoder, which is where the properties are sent. A transform
  // without the slice size does not stop the initialization; the size is just not sent.
  noSliceSize.fake->sliceSizeSupported = false;
  ASSERT_EQ(noSliceSize.encoder.InitializeEncoder(p), S_OK);  // S_FALSE passes
  EXPECT_FALSE(noSliceSize.Touched(CODECAPI_AVEncSliceControlSize));
}

TEST(H264EncoderSetup, ColourAttributesOnlyForTheCodePointsKnown) {
  struct Case {
    std::uint8_t primaries, transfer, matrix, fullRange;
    bool hasPrimaries, hasTransfer, hasMatrix;
    std::uint32_t range;
  } cases[] = {
      {1, 1, 1, 0, true, true, true, MFNominalRange_16_235},
      {9, 1, 1, 1, false, true, true, MFNominalRange_0_255},
      {9, 16, 9, 0, false, false, false, MFNominalRange_16_235},
  };
  // Each attribute is decided by itself: in the second row primaries 9 is dropped while transfer 1
  // and matrix 1 are kept. Range and chroma siting are expected in all rows, even when the three
  // colour attributes are absent.
  for (const Case& c : cases) {
    FakeEncoder f;
    HLXVideoParams p = Video(640, 360);
    p.colorPrimaries = c.primaries;
    p.transferCharacteristics = c.transfer;
    p.matrixCoefficients = c.matrix;
    p.fullRange = c.fullRange;
    ASSERT_EQ(f.encoder.InitializeEncoder(p), S_OK);
    // Output and input type must describe the same colours, so both go through the same checks.
    // The fallback 0 differs from the expected ranges and siting, so a missing attribute fails.
    for (const auto& type : {f.fake->outputType, f.fake->inputType}) {
      EXPECT_EQ(type->Has(MF_MT_VIDEO_PRIMARIES), c.hasPrimaries);
      EXPECT_EQ(type->Has(MF_MT_TRANSFER_FUNCTION), c.hasTransfer);
      EXPECT_EQ(type->Has(MF_MT_YUV_MATRIX), c.hasMatrix);
      EXPECT_EQ(type->UInt32Or(MF_MT_VIDEO_NOMINAL_RANGE, 0), c.range);
      EXPECT_EQ(type->UInt32Or(MF_MT_VIDEO_CHROMA_SITING, 0), 5u);
    }
  }
}

TEST(H264EncoderSetup, AllIntraForcesAKeyPictureBeforeEveryInput) {
  FakeEncoder f;
  HLXVideoParams p = Video(64, 64);
  ASSERT_EQ(f.encoder.InitializeEncoder(p), S_OK);
  // Drops the events of the setup, so that the six counted below belong to the three pictures
  // alone.
  f.fake->events.clear();
  for (int n = 0; n < 3; ++n) {
    std::shared_ptr<MediaBuffer> buffer;
    ASSERT_EQ(f.encoder.CreateEmptyInputBuffer(buffer), S_OK);
    std::shared_ptr<Sample> sample;
    ASSERT_EQ(f.encoder.CreateVideoSample(buffer, n, sample), S_OK);
    ASSERT_EQ(f.encoder.EncodeFrame(n, sample.get(), nullptr, nullptr), S_OK);
  }
  const std::string force = "property " + std::to_string(CODECAPI_AVEncVideoForceKeyFrame) + "=1";
  // Fatal, because the loop below indexes events 0 to 5.
  ASSERT_EQ(f.fake->events.size(), 6u);
  for (int n = 0; n < 3; ++n) {
    // The force request holds for the next picture only, so it has to be repeated directly before
    // each input. Picture n owns events 2n and 2n + 1.
    EXPECT_EQ(f.fake->events[2 * n], force);
    EXPECT_EQ(f.fake->events[2 * n + 1], "process input on 0");
  }
  HLXH264EncodeParam record;
  // The default GOP size of 1 means that each picture is a key picture; 15 ends that.
  EXPECT_TRUE(record.isAllI());
  record.gopSize = 15;
  EXPECT_FALSE(record.isAllI());
}

TEST(H264EncoderSetup, RecordDefaultsAndProfileCodes) {
  HLXH264EncodeParam p;
  EXPECT_EQ(p.width, 4096u);
  EXPECT_EQ(p.height, 2048u);
  EXPECT_EQ(p.layout, 1u);
  EXPECT_EQ(p.frameRateNum, 30000u);
  EXPECT_EQ(p.frameRateDen, 1001u);
  EXPECT_EQ(p.codec, 1u);
  EXPECT_EQ(p.profile, 2u);
  EXPECT_EQ(p.gopSize, 1u);
  EXPECT_EQ(p.bFrames, 0u);
  EXPECT_EQ(p.cabac, 1);
  EXPECT_EQ(p.colorPrimaries, 1);
  EXPECT_EQ(p.fullRange, 0);
  EXPECT_EQ(p.averageRatio, 80u);
  EXPECT_EQ(p.bitDepth, 8u);
  // Profile number and the profile_idc it becomes: 66 is Baseline, 77 Main, 100 High. The number 3
  // is past the last profile and gives 0.
  const std::uint32_t codes[][2] = {{0, 66}, {1, 77}, {2, 100}, {3, 0}};
  for (const auto& c : codes) EXPECT_EQ(HLXH264VideoEncoderImpl::ProfileIndication(c[0]), c[1]);
}

// --- the real encoder, judged by the reference tools ---

namespace {

struct Output {
  std::vector<std::uint8_t> bytes;
  HLXEncodedFrameInfo info;
  std::uint32_t pictureType;
};

// Called by the encoder with the pointer given to Initialize, here the vector of outputs. Bytes
// and info are copied, so nothing kept here points into the sample or the encoder.
void CollectOutput(Sample* sample, const HLXEncodedFrameInfo* info, void* user) {
  auto* outputs = static_cast<std::vector<Output>*>(user);
  // A value outside the real picture types, so that it cannot be taken for an IDR picture.
  std::uint32_t type = 99;
  sample->GetUInt32(MFSampleExtension_VideoEncodePictureType, &type);
  outputs->push_back({codec_test::SampleBytes(sample), *info, type});
}

// A moving gradient in NV12.
void FillPicture(std::uint8_t* p, std::uint32_t w, std::uint32_t h, int n) {
  // The brightness pattern shifts by 4 with each picture: x = 10, y = 20, n = 3 gives 42. Rows are
  // packed at w bytes with no padding.
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) p[y * w + x] = static_cast<std::uint8_t>((x + y + 4 * n) & 0xFF);
  // The chroma plane follows the w * h luma bytes and has h / 2 rows of w bytes, U and V
  // alternating. x / 2 gives both bytes of a pair the same value, between 128 and 159.
  std::uint8_t* uv = p + std::size_t{w} * h;
  for (std::uint32_t y = 0; y < h / 2; ++y)
    for (std::uint32_t x = 0; x < w; ++x) uv[y * w + x] = static_cast<std::uint8_t>(128 + ((x / 2 + n) & 31));
}

// Uses EXPECT and ADD_FAILURE because GoogleTest's ASSERT macros need a function returning void.
// After a failed Initialize the result is empty, and the size check in the caller ends the test.
std::vector<Output> EncodeFrames(const HLXH264EncodeParam& param, int frames) {
  // Declared before the encoder, so the vector the callback writes to is still there while the
  // encoder is destroyed.
  std::vector<Output> outputs;
  std::unique_ptr<HLXH264VideoEncoder> encoder(HLXH264VideoEncoder::CreateEncoder());
  EXPECT_TRUE(encoder);
  if (!encoder || !encoder->Initialize(param, &CollectOutput, &outputs)) {
    ADD_FAILURE() << "Initialize failed";
    return outputs;
  }
  for (int n = 0; n < frames; ++n) {
    std::shared_ptr<MediaBuffer> buffer;
    EXPECT_EQ(encoder->CreateInputBuffer(buffer), S_OK);
    std::uint8_t* data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    FillPicture(data, param.width, param.height, n);
    buffer->Unlock();
    // Filling the memory does not tell the buffer how much of it is used; the length has to be set
    // separately.
    buffer->SetCurrentLength(buffer->MaxLength());
    std::shared_ptr<Sample> sample;
    EXPECT_EQ(encoder->CreateInputSample(buffer, n, sample), S_OK);
    EXPECT_TRUE(encoder->Encode(n, sample.get()));
  }
  // Ends the stream. Pictures held back for reordering with B pictures have to arrive by now,
  // since callers expect one output per input.
  EXPECT_TRUE(encoder->Encode(-1, nullptr));
  return outputs;
}

// NAL unit types of an Annex B access unit, in order.
std::vector<int> NalTypes(const std::vector<std::uint8_t>& b) {
  std::vector<int> types;
  // Stops while i + 3 is still inside, so the header byte can be read. A four-byte start code is
  // found too, one step later, at its last three bytes.
  for (std::size_t i = 0; i + 3 < b.size(); ++i) {
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
      // The low five bits are the type: a header byte of 0x67 gives 7.
      types.push_back(b[i + 3] & 0x1F);
      // With the ++i of the loop this continues at the header byte.
      i += 2;
    }
  }
  return types;
}

// Keeps the order of delivery, which is decoding order and with B pictures differs from display
// order.
std::string Join(const std::vector<Output>& outputs, const codec_test::TempDir& dir) {
  std::vector<std::uint8_t> stream;
  for (const auto& o : outputs) stream.insert(stream.end(), o.bytes.begin(), o.bytes.end());
  std::string path = dir.File("stream.h264");
  codec_test::WriteBytes(path, stream);
  return path;
}

}  // namespace

struct StreamCase {
  const char* name;
  std::uint32_t width, height;
  std::uint32_t profile, gopSize, bFrames;
  std::uint8_t primaries, fullRange;
  int frames;
  const char* ffprobeProfile;
  // Ten times the level, as ffprobe prints it: 40 is level 4.0.
  int level;  // 0: not checked
  const char* colorPrimaries;
  const char* colorRange;
};

class H264Stream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(H264Stream, ReferenceToolsReadWhatWasAskedFor) {
  if (!codec_test::HaveTool("ffprobe") || !codec_test::HaveTool("ffmpeg")) GTEST_SKIP() << "no ffprobe/ffmpeg";
  const StreamCase& c = GetParam();
  HLXH264EncodeParam param;
  param.width = c.width;
  param.height = c.height;
  param.profile = c.profile;
  param.gopSize = c.gopSize;
  param.bFrames = c.bFrames;
  param.colorPrimaries = c.primaries;
  param.fullRange = c.fullRange;
  std::vector<Output> outputs = EncodeFrames(param, c.frames);
  // One output per picture. Fatal, since outputs[0] is read next.
  ASSERT_EQ(outputs.size(), static_cast<std::size_t>(c.frames));

  // Parameter sets once, in front of the first IDR picture.
  std::vector<int> first = NalTypes(outputs[0].bytes);
  ASSERT_GE(first.size(), 3u);
  // 7 is a sequence parameter set, 8 a picture parameter set and 5 a slice of an IDR picture.
  EXPECT_EQ(first[0], 7);
  EXPECT_EQ(first[1], 8);
  EXPECT_EQ(first[2], 5);
  for (std::size_t i = 1; i < outputs.size(); ++i) {
    std::vector<int> types = NalTypes(outputs[i].bytes);
    EXPECT_EQ(std::count(types.begin(), types.end(), 7), 0) << "output " << i;
  }

  // Every output matches its picture; times are frame number x denominator,
  // one frame later with B pictures.
  std::vector<std::int64_t> numbers;
  for (const auto& o : outputs) {
    // In units of 1/30000 second: frame 4 has time 4004, or 5005 when B pictures are on.
    EXPECT_EQ(o.info.time, (o.info.frameNumber + (c.bFrames != 0 ? 1 : 0)) * 1001);
    EXPECT_EQ(o.info.frameRateNum, 30000u);
    EXPECT_EQ(o.info.pictureType, -1);
    numbers.push_back(o.info.frameNumber);
    bool key = o.info.frameNumber % c.gopSize == 0;
    EXPECT_EQ(o.pictureType == PictureType_IDR, key) << "frame " << o.info.frameNumber;
  }
  // Outputs may come out of display order with B pictures. Sorted, they must read 0, 1, 2 and so
  // on, which rules out both gaps and repeats.
  std::sort(numbers.begin(), numbers.end());
  for (int n = 0; n < c.frames; ++n) EXPECT_EQ(numbers[n], n);

  codec_test::TempDir dir;
  ASSERT_TRUE(dir.Ok());
  std::string path = Join(outputs, dir);
  // One reading of the stream: its description, then every picture's key
  // flag and type in display order.
  std::string text;
  ASSERT_EQ(codec_test::Run("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                            "stream=codec_name,profile,level,width,height,nb_read_frames,color_primaries,"
                            "color_transfer,color_space,color_range:frame=key_frame,pict_type "
                            "-of default=nw=1 " + path, &text), 0);
  auto v = codec_test::KeyValues(text);
  EXPECT_EQ(v["codec_name"], "h264");
  EXPECT_EQ(v["profile"], c.ffprobeProfile);
  if (c.level != 0) {
    EXPECT_EQ(v["level"], std::to_string(c.level));
  }
  EXPECT_EQ(v["width"], std::to_string(c.width));
  EXPECT_EQ(v["height"], std::to_string(c.height));
  EXPECT_EQ(v["nb_read_frames"], std::to_string(c.frames));
  EXPECT_EQ(v["color_primaries"], c.colorPrimaries);
  EXPECT_EQ(v["color_transfer"], "bt709");
  EXPECT_EQ(v["color_space"], "bt709");
  EXPECT_EQ(v["color_range"], c.colorRange);

  // Key pictures in display order, and B pictures when asked for.
  std::istringstream lines(text);
  std::string line;
  int index = 0, keyIndex = 0, bPictures = 0;
  // key_frame and pict_type occur once per picture, so they are taken from the raw lines instead
  // of the key map.
  while (std::getline(lines, line)) {
    if (line.rfind("key_frame=", 0) == 0) {
      bool key = line == "key_frame=1";
      // keyIndex counts all pictures read so far, not just the key ones. With a GOP of 5 and 7
      // pictures, 0 and 5 must be key.
      EXPECT_EQ(key, keyIndex % static_cast<int>(c.gopSize) == 0) << "picture " << keyIndex << ": " << line;
      ++keyIndex;
    } else if (line.rfind("pict_type=", 0) == 0) {
      bPictures += line == "pict_type=B";
      ++index;
    }
  }
  EXPECT_EQ(keyIndex, c.frames);
  EXPECT_EQ(index, c.frames);
  EXPECT_EQ(bPictures > 0, c.bFrames != 0);

  std::string errors;
  // Decodes the whole stream and discards the pictures. Errors are sent to the captured text, so
  // an empty text means that the decoder had no complaint.
  EXPECT_EQ(codec_test::Run("ffmpeg -v error -i " + path + " -f null - 2>&1", &errors), 0);
  EXPECT_EQ(errors, "");
}

// HighBFrames asks for primaries 9, which the encoder does not pass on, so ffprobe is expected to
// report them as unknown. Its 17 pictures reach the second key picture, number 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, H264Stream,
    ::testing::Values(
        // The two large sizes are there for their levels; one or two pictures
        // show them. The GOP cases run just past their second key picture.
        StreamCase{"HighAllIntra1080", 1920, 1080, 2, 1, 0, 1, 0, 2, "High", 40, "bt709", "tv"},
        StreamCase{"HighAllIntra4K", 4096, 2048, 2, 1, 0, 1, 0, 1, "High", 51, "bt709", "tv"},
        StreamCase{"MainGop5FullRange", 320, 180, 1, 5, 0, 1, 1, 7, "Main", 0, "bt709", "pc"},
        StreamCase{"BaselineGop10", 192, 108, 0, 10, 0, 1, 0, 11, "Constrained Baseline", 0, "bt709", "tv"},
        StreamCase{"HighBFrames", 192, 108, 2, 15, 2, 9, 0, 17, "High", 0, "unknown", "tv"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(H264Stream, StackedLayoutCutsPicturesIntoRowSlices) {
  HLXH264EncodeParam param;
  param.width = 64;
  param.height = 4096;  // 256 macroblock rows, slices of 32 rows
  param.layout = 2;
  std::vector<Output> outputs = EncodeFrames(param, 2);
  ASSERT_EQ(outputs.size(), 2u);
  for (const auto& o : outputs) {
    std::vector<int> types = NalTypes(o.bytes);
    // 256 / 32 = 8 slices. Both pictures consist of IDR slices because the GOP size keeps its
    // default of 1.
    EXPECT_EQ(std::count(types.begin(), types.end(), 5), 8);
  }
}

TEST(H264Stream, WithoutInitializeNothingIsMade) {
  std::unique_ptr<HLXH264VideoEncoder> encoder(HLXH264VideoEncoder::CreateEncoder());
  ASSERT_TRUE(encoder);
  std::shared_ptr<MediaBuffer> buffer;
  EXPECT_TRUE(Failed(encoder->CreateInputBuffer(buffer)));
  EXPECT_FALSE(encoder->Encode(0, nullptr));
  HLXH264EncodeParam odd;
  odd.width = 641;  // 4:2:0 pictures need even sides
  odd.height = 360;
  EXPECT_FALSE(encoder->Initialize(odd, nullptr, nullptr));
  HLXH264EncodeParam huge;  // beyond what any level describes
  // 1024 x 1024 macroblocks. Unlike the fake transform case above, the whole encoder has to refuse
  // the size.
  huge.width = 16384;
  huge.height = 16384;
  // A new object, so the refusal cannot come from the failed attempt before it.
  std::unique_ptr<HLXH264VideoEncoder> second(HLXH264VideoEncoder::CreateEncoder());
  EXPECT_FALSE(second->Initialize(huge, nullptr, nullptr));
}
