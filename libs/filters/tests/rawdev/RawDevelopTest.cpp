// The raw developer's parameters and development step: every setter
// against the words the SDK reads, the development over a recording SDK
// table (size check, row bytes, white-balance modes and gains, what is
// freed), the display-to-capture mapping and the lens block.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/CRawDevelop.h"
#include "libs/filters/CRawDevelopFilter.h"

using namespace tvrflts;
using hlx::com::E_FAIL;
using hlx::com::S_OK;
namespace dw = devword;

namespace {

// A recording SDK: sizes of the caller's choosing, host memory it counts.
struct FakeSdk {
  KrxError sizingAnswer = static_cast<KrxError>(0x80000025u);
  std::uint32_t developedWidth = 3840, developedHeight = 2160;
  std::int32_t captureWidth = 3840, captureHeight = 2160;
  KrxError imageAnswer = 0;
  std::uint32_t gains[4] = {0x3F800000u, 0x3F000000u, 0x40000000u, 0x3142574Bu};
  std::vector<std::uint32_t> modes;  // word 3 of each KrxGetImage
  std::vector<std::uint32_t> rowBytes;
  std::set<void*> live;
};
FakeSdk* g_fake = nullptr;

KrxError Pack(const KrxHeaderEntry*, std::uint32_t, void* destination, std::uint32_t, std::uint32_t* length) {
  *length = 40;
  return destination ? 0 : g_fake->sizingAnswer;
}
KrxError Allocate(void** block, std::uint32_t size, std::uint32_t) {
  *block = std::malloc(size);
  g_fake->live.insert(*block);
  return 0;
}
KrxError Deallocate(void* block, std::uint32_t) {
  if (g_fake->live.erase(block) == 0) return 1;
  std::free(block);
  return 0;
}
KrxError Info(std::uint32_t, const void*, std::uint32_t, std::uint32_t item, std::int32_t* value) {
  *value = item == kKrxImageWidth ? g_fake->captureWidth : g_fake->captureHeight;
  return 0;
}
KrxError OutSize(const KrxDecodeRecord*, std::uint32_t* w, std::uint32_t* h, const void*, std::uint32_t) {
  *w = g_fake->developedWidth;
  *h = g_fake->developedHeight;
  return 0;
}
KrxError Image(void*, void*, std::uint32_t capacity, std::uint32_t* written, std::uint32_t, std::uint32_t,
               std::uint32_t rowBytes, std::uint32_t, const void*, std::uint32_t, const KrxDevelopRecord* develop,
               const KrxDecodeRecord*, const void*, std::uint32_t) {
  g_fake->modes.push_back(develop->words[3]);
  g_fake->rowBytes.push_back(rowBytes);
  *written = g_fake->imageAnswer == 0 ? capacity : 0;
  return g_fake->imageAnswer;
}
KrxError Gains(void*, void* out) {
  std::memcpy(out, g_fake->gains, 16);
  return 0;
}
KrxError Create(void** process, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
  *process = &g_fake->live;  // any non-null handle
  return 0;
}
KrxError Release(void*) { return 0; }

class Development : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = &fake;
    sdk.KrxCreateHeaderPack = &Pack;
    sdk.KrxAllocate = &Allocate;
    sdk.KrxDeallocate = &Deallocate;
    sdk.KrxGetImageInfo = &Info;
    sdk.KrxGetOutImageSize = &OutSize;
    sdk.KrxGetImage = &Image;
    sdk.KrxGetWBGain = &Gains;
    sdk.KrxCreateProcessRef = &Create;
    sdk.KrxReleaseProcessRef = &Release;
    processing.SetSdk(sdk);
    ASSERT_EQ(processing.CreateProcessRef(OptraProcessorChoice()), 0);
  }
  void TearDown() override {
    EXPECT_TRUE(fake.live.empty());
    g_fake = nullptr;
  }
  // One development of a frame whose header says `w` x `h`; the developed
  // buffer, when any, is freed here after the byte count is taken.
  bool Develop(std::uint64_t frame, std::uint32_t w, std::uint32_t h, std::uint32_t* bytes = nullptr,
               bool defaults = false) {
    RawFrameHeader header;
    header.frameIndex = frame;
    header.outputWidth = w;
    header.outputHeight = h;
    void* out = nullptr;
    std::uint32_t count = 0, dw = 0, dh = 0;
    const std::uint16_t source[4] = {};
    const bool ok = processing.DevProcessing(header, source, sizeof source, &out, &count, params.entries.data(), &dw,
                                             &dh, defaults);
    if (bytes) *bytes = count;
    if (out) Deallocate(out, 1);
    return ok;
  }

  FakeSdk fake;
  KrxSdkFunc sdk;
  RawDevelopParamBlock params;
  CRawDevelopProcessing processing{&params};
};

TEST(RawDevelopRows, RowBytesForEachDepth) {
  struct Case {
    std::uint32_t bits, components, width, bytes;
  };
  for (const Case& c : {Case{12, 3, 1000, 4500}, Case{8, 3, 1000, 3000}, Case{16, 3, 1000, 6000}, Case{8, 4, 7, 28}})
    EXPECT_EQ(DevelopRowBytes(c.bits, c.components, c.width), c.bytes) << c.bits;
}

TEST_F(Development, SizesWithin50PixelsOfTheHeaderAreAcceptedOthersDropped) {
  struct Case {
    std::uint32_t headerW, headerH;
    bool accepted;
  };
  for (const Case& c : {Case{3840, 2112, true}, Case{3840, 2100, false}, Case{3790, 2160, true},
                        Case{3780, 2160, false}, Case{3840, 2210, true}}) {
    SCOPED_TRACE(testing::Message() << c.headerW << "x" << c.headerH);
    std::uint32_t bytes = 1;
    EXPECT_EQ(Develop(0, c.headerW, c.headerH, &bytes), c.accepted);
    EXPECT_EQ(bytes, c.accepted ? 3840u * 3 * 2160 : 0u);
  }
  // The capture size went into the output words.
  EXPECT_EQ(params.output.words[dw::kCaptureWidth], 3840u);
  EXPECT_EQ(params.output.words[dw::kCaptureHeight], 2160u);
}

TEST_F(Development, FailuresFreeWhatTheyAllocatedAndReportOnlyImageFailures) {
  std::vector<std::int32_t> codes;
  struct Log {
    static void Record(std::int32_t code, std::int64_t context) {
      reinterpret_cast<std::vector<std::int32_t>*>(context)->push_back(code);
    }
  };
  processing.SetStatusCallback(&Log::Record, reinterpret_cast<std::int64_t>(&codes));
  // A sizing call that answers 0 with no size.
  fake.sizingAnswer = 5;
  EXPECT_FALSE(Develop(0, 3840, 2160));
  fake.sizingAnswer = static_cast<KrxError>(0x80000025u);
  fake.imageAnswer = 9;
  EXPECT_FALSE(Develop(0, 3840, 2160));
  EXPECT_EQ(codes, std::vector<std::int32_t>{7});
  // Without a process reference a frame passes with nothing developed.
  fake.imageAnswer = 0;
  processing.ReleaseProcessRef();
  std::uint32_t bytes = 1;
  EXPECT_TRUE(Develop(0, 3840, 2160, &bytes));
  EXPECT_EQ(bytes, 0u);
}

TEST_F(Development, AClickPointDevelopsItsFrameInMode3AndTheRestWithTheMeasuredGains) {
  params.image.words[dw::kWhiteBalance] = kWhiteBalanceMeasured;
  params.pointFrame = 120;
  params.pointFlag = true;
  for (const std::uint64_t frame : {119u, 120u, 121u, 120u}) ASSERT_TRUE(Develop(frame, 3840, 2160));
  // Frame 120 measured once; after that the flag is clear and 120 is
  // developed with the measured gains like any other.
  EXPECT_EQ(fake.modes, (std::vector<std::uint32_t>{16, 3, 16, 16}));
  EXPECT_FALSE(params.pointFlag);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(params.image.words[dw::kGains + i], fake.gains[i]) << i;
  // With no point at all the click mode develops every frame.
  params.pointFrame = -1;
  fake.modes.clear();
  ASSERT_TRUE(Develop(7, 3840, 2160));
  EXPECT_EQ(fake.modes, std::vector<std::uint32_t>{3});
}

TEST_F(Development, TheSizeCallbackRunsWhenWidthOrHeightChanges) {
  struct Sizes {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
    static void Record(std::int64_t context, std::uint32_t w, std::uint32_t h, std::uint32_t again) {
      auto* self = reinterpret_cast<Sizes*>(context);
      EXPECT_EQ(again, w);
      self->seen.emplace_back(w, h);
    }
  } sizes;
  processing.SetSizeCallback(&Sizes::Record, reinterpret_cast<std::int64_t>(&sizes));
  ASSERT_TRUE(Develop(0, 3840, 2160));
  ASSERT_TRUE(Develop(1, 3840, 2160));
  fake.developedHeight = 2140;  // height only
  ASSERT_TRUE(Develop(2, 3840, 2160));
  using P = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(sizes.seen, (std::vector<P>{P{3840, 2160}, P{3840, 2140}}));
}

// The filter's setters against the words; one table.
TEST(RawDevFilterSetters, EverySetterWritesItsWord) {
  HRESULT hr = E_FAIL;
  hlx::com::CUnknown* made = CRawDevFilter::CreateInstance(nullptr, &hr);
  ASSERT_EQ(hr, S_OK);
  made->NonDelegatingAddRef();
  auto* filter = static_cast<CRawDevFilter*>(static_cast<hlx::dshow::CBaseFilter*>(made));
  RawDevelopParamBlock& p = filter->Params();
  // Defaults the SDK sees first.
  EXPECT_EQ(p.image.words[0], 112u);
  EXPECT_EQ(p.image.words[dw::kKelvin], 5200u);
  EXPECT_EQ(p.image.words[dw::kIsoSpeed], 800u);
  EXPECT_EQ(p.output.words[0], 64u);
  EXPECT_EQ(p.output.words[13], 0x20001u);
  struct Case {
    const char* what;
    std::function<void(ICRawDevFilter&)> set;
    bool image;  // else the output block
    int word;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"white balance", [](ICRawDevFilter& f) { f.SetWhiteBalance(16); }, true, dw::kWhiteBalance, 16},
      {"colour temperature", [](ICRawDevFilter& f) { f.SetColorTemp(3200); }, true, dw::kKelvin, 3200},
      {"shift", [](ICRawDevFilter& f) { f.SetWBShift(1.5f); }, true, dw::kShift, std::bit_cast<std::uint32_t>(1.5f)},
      {"brightness", [](ICRawDevFilter& f) { f.SetBrightness(-0.25f); }, true, dw::kBrightness,
       std::bit_cast<std::uint32_t>(-0.25f)},
      {"colour space", [](ICRawDevFilter& f) { f.SetColorSpace(3); }, true, dw::kColourSpace, 3},
      {"gamma", [](ICRawDevFilter& f) { f.SetGamma(260); }, true, dw::kGamma, 260},
      {"ISO setting", [](ICRawDevFilter& f) { f.SetISOSetting(2); }, true, dw::kIsoSetting, 2},
      // The program passes true for a chosen speed; the SDK's code is 2.
      {"ISO setting chosen", [](ICRawDevFilter& f) { f.SetISOSetting(1); }, true, dw::kIsoSetting, 2},
      {"ISO setting recorded", [](ICRawDevFilter& f) { f.SetISOSetting(0); }, true, dw::kIsoSetting, 1},
      {"ISO speed", [](ICRawDevFilter& f) { f.SetISOSpeed(1600); }, true, dw::kIsoSpeed, 1600},
      {"sharpness", [](ICRawDevFilter& f) { f.SetSharpness(4); }, true, dw::kSharpness, 4},
      {"sharpness 1", [](ICRawDevFilter& f) { f.SetSharpnessParameter1(7); }, true, dw::kSharpness1, 7},
      {"sharpness 2", [](ICRawDevFilter& f) { f.SetSharpnessParameter2(9); }, true, dw::kSharpness2, 9},
      {"noise reduction 0", [](ICRawDevFilter& f) { f.SetNR(0); }, true, dw::kNoiseReduction, 1},
      {"noise reduction 3", [](ICRawDevFilter& f) { f.SetNR(3); }, true, dw::kNoiseReduction, 4},
      {"chromatic", [](ICRawDevFilter& f) { f.SetChromaticState(true); }, true, dw::kChromatic, 1},
      {"ambient", [](ICRawDevFilter& f) { f.SetAmbientState(true); }, true, dw::kAmbient, 1},
      {"quick develop", [](ICRawDevFilter& f) { f.SetQuickDevelop(2); }, false, dw::kQuickDevelop, 2},
      {"decode level", [](ICRawDevFilter& f) { f.SetDecodeLevel(4); }, false, dw::kDecodeLevel, 4},
  };
  for (const Case& c : cases) {
    c.set(*filter);
    const std::uint32_t* words = c.image ? p.image.words.data() : p.output.words.data();
    EXPECT_EQ(words[c.word], c.value) << c.what;
  }
  // The shift tells whether it is new to the development (the player
  // re-seeks only then).
  EXPECT_FALSE(filter->SetWBShift(1.5f)) << "the shift held already";
  EXPECT_TRUE(filter->SetWBShift(-0.5f)) << "a new shift";
  EXPECT_EQ(p.image.words[dw::kShift], std::bit_cast<std::uint32_t>(-0.5f));
  EXPECT_FALSE(filter->SetWBShift(-0.5f)) << "the new shift again";

  // A point: set, then cleared by (frame, 0, 0).
  filter->SetWBPoint(120, 100, 50);
  EXPECT_EQ(p.pointFrame, 120);
  EXPECT_TRUE(p.pointFlag);
  EXPECT_EQ(p.image.words[dw::kPointX], 100u);
  filter->SetWBPoint(120, 0, 0);
  EXPECT_EQ(p.pointFrame, -1);
  EXPECT_FALSE(p.pointFlag);
  EXPECT_EQ(p.image.words[dw::kPointX], 0xFFFFFFFFu);
  EXPECT_EQ(p.image.words[dw::kPointY], 0xFFFFFFFFu);

  // The program's settings record: the copied words (the sharpness
  // parameters 22 and 23 among them), noise reduction + 1, the point from
  // the record, and the lens block's words 24 and 25 and the other output
  // words left alone.
  VRRAWDevelopSetting settings;
  settings.developFrame = 33;
  for (std::size_t i = 0; i < settings.develop.words.size(); ++i) settings.develop.words[i] = 1000 + i;
  for (std::size_t i = 0; i < settings.decode.words.size(); ++i) settings.decode.words[i] = 2000 + i;
  const KrxDevelopRecord imageBefore = p.image;
  const KrxDecodeRecord outputBefore = p.output;
  filter->SetDevelopSettings(&settings);
  EXPECT_EQ(p.pointFrame, 33);
  for (std::size_t i = 0; i < 28; ++i) {
    const bool copied =
        i == 3 || (i >= 4 && i <= 9) || (i >= 11 && i <= 15) || (i >= 17 && i <= 19) || i == 22 || i == 23 ||
        i == 26 || i == 27;
    const std::uint32_t expected = copied ? 1000 + i : i == 10 ? 1011 : imageBefore.words[i];
    EXPECT_EQ(p.image.words[i], expected) << "image word " << i;
  }
  for (std::size_t i = 0; i < 16; ++i)
    EXPECT_EQ(p.output.words[i], i == 3 ? 2003 : outputBefore.words[i]) << "output word " << i;
  settings.develop.words[dw::kPointX] = 0;
  settings.develop.words[dw::kPointY] = 0;
  filter->SetDevelopSettings(&settings);
  EXPECT_EQ(p.pointFrame, -1);
  EXPECT_EQ(p.image.words[dw::kPointX], 0xFFFFFFFFu);

  // Without a connection nothing is developed: the buffer holds one empty
  // payload, taken once.
  EXPECT_TRUE(filter->DevelopFrame(std::vector<std::uint8_t>(kRawReferencePayloadFixedSize, 0)));
  EXPECT_EQ(filter->GetVideoDevBufferSize(), 112u);
  std::vector<std::uint8_t> wrong(100), right(112);
  EXPECT_FALSE(filter->getVideoDevBuffer(&wrong));
  EXPECT_TRUE(filter->getVideoDevBuffer(&right));
  EXPECT_FALSE(filter->getVideoDevBuffer(&right));
  EXPECT_EQ(filter->GetVideoDevBufferSize(), 0u);
  made->NonDelegatingRelease();
}

TEST(RawDisplayMapping, ADisplayPointMapsBackToTheCapture) {
  struct Case {
    float cw, ch, dw, dh, cropX, cropY;
    std::uint32_t anamorphic;
    float x, y, captureX, captureY;
  };
  const Case cases[] = {
      // Pillar-boxed: scale 0.36, horizontal offset 240.
      {4000, 3000, 1920, 1080, 0, 0, 0, 960, 540, 2000, 1500},
      // Letter-boxed, with a crop offset that the capture point carries.
      {4000, 1000, 1000, 1000, 100, 20, 0, 500, 500, 2100, 520},
      // Anamorphic 2.0: the display's x is half the capture's.
      {1000, 1000, 1000, 1000, 0, 0, 2, 400, 300, 200, 300},
  };
  for (const Case& c : cases) {
    const CUIAffine forward = RawDisplayMapping(c.cw, c.ch, c.dw, c.dh, c.cropX, c.cropY, c.anamorphic);
    CUIAffine inverse;
    ASSERT_TRUE(InvertAffine(forward, inverse));
    EXPECT_NEAR(c.x * inverse.m11 + c.y * inverse.m21 + inverse.dx, c.captureX, 0.05f) << c.cw << "x" << c.ch;
    EXPECT_NEAR(c.x * inverse.m12 + c.y * inverse.m22 + inverse.dy, c.captureY, 0.05f) << c.cw << "x" << c.ch;
  }
  CUIAffine singular, out;
  singular.m11 = 1;
  singular.m12 = 2;
  singular.m21 = 2;
  singular.m22 = 4;
  EXPECT_FALSE(InvertAffine(singular, out));
}

TEST(RawDevFilterLens, SetLensMetadataPointsTheImageWordsAtTheBlockOfTheTransform) {
  HRESULT hr = E_FAIL;
  hlx::com::CUnknown* made = CRawDevFilter::CreateInstance(nullptr, &hr);
  ASSERT_EQ(hr, S_OK);
  made->NonDelegatingAddRef();
  auto* filter = static_cast<CRawDevFilter*>(static_cast<hlx::dshow::CBaseFilter*>(made));
  const OptraAdjustParams values = {1, 2, 3, 4, 5, 6, 7, 8};
  // Without a transform nothing changes.
  filter->SetLensBlockSource([](const std::u16string&, const OptraAdjustParams&, std::vector<std::uint8_t>&) {
    return false;
  });
  filter->SetLensMetadata(&values);
  EXPECT_TRUE(filter->LensBlock().empty());
  EXPECT_EQ(filter->Params().image.words[dw::kLensBlock], 0u);
  OptraAdjustParams seen{};
  filter->SetLensBlockSource([&](const std::u16string&, const OptraAdjustParams& v, std::vector<std::uint8_t>& block) {
    seen = v;
    block.assign(512, 0x5A);
    return true;
  });
  filter->SetLensMetadata(&values);
  EXPECT_EQ(seen, values);
  ASSERT_EQ(filter->LensBlock().size(), 512u);
  const KrxDevelopRecord& image = filter->Params().image;
  const std::uint64_t address = std::uint64_t{image.words[dw::kLensBlock]} |
                                std::uint64_t{image.words[dw::kLensBlock + 1]} << 32;
  EXPECT_EQ(address, reinterpret_cast<std::uint64_t>(filter->LensBlock().data()));
  made->NonDelegatingRelease();
}

// By default the block is the lens record of a CPU transform made for the
// clip (the transform library answers with its record even before a clip is
// connected).
TEST(RawDevFilterLens, TheDefaultBlockComesFromTheTransformLibrary) {
  HRESULT hr = E_FAIL;
  hlx::com::CUnknown* made = CRawDevFilter::CreateInstance(nullptr, &hr);
  ASSERT_EQ(hr, S_OK);
  made->NonDelegatingAddRef();
  auto* filter = static_cast<CRawDevFilter*>(static_cast<hlx::dshow::CBaseFilter*>(made));
  const OptraAdjustParams values = {1, 2, 3, 4, 5, 6, 7, 8};
  filter->SetLensMetadata(&values);
  EXPECT_EQ(filter->LensBlock().size(), kRawLensBlockBytes);
  made->NonDelegatingRelease();
}

}  // namespace
