// The Optra filter in the playback chains on fixture clips, with the
// transform library's own CPU transform: behind the LUT filter (MP4 clip
// of Debian's ffmpeg) and behind the raw developer (KRX clip of the fixture
// writer). Every RGB32 frame must be, byte for byte, the library's
// conversion of the same input frame with the same settings, as B, G, R, 0.
// The input frames come from the same chain without the Optra filter.
//
// The fixture clips' maker box does not pass the support check the
// transform library makes of its source, so the transforms take their lens
// from a still of the same camera and lens (the information manager's own
// fixture) and are told the frames' size; every frame is still transformed
// by the library.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/filters/CMovieDecodeFilter.h"
#include "libs/filters/CRawDecompressFilter.h"
#include "libs/filters/CRawDevelopFilter.h"
#include "libs/filters/CRawParseFilter.h"
#include "libs/filters/OptraPixelCopy.h"
#include "libs/filters/TVRLUTFilter.h"
#include "libs/filters/TVROptraFilter.h"
#include "libs/filters/TVRParseFilter.h"
#include "libs/filters/tests/GraphFixture.h"
#include "libs/filters/tests/Mp4TestClips.h"
#include "libs/filters/tests/raw/ReleasingRenderer.h"
#include "libs/filters/tests/rawdev/RawDevFixtures.h"
#include "libs/jpeg/PNXJPEGDLL.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "platform/text/Text.h"

using namespace tvrflts;
using namespace tvrflts::graphtest;
using namespace tvrflts::testclips;
using rawtest::CReleasingRenderer;
using rawtest::TakenSample;
using rawtest::KrxClip;

namespace {

// How many frames the filter reported it could not transform.
std::atomic<int> g_failures{0};
void CountFailure(std::int32_t code, std::int64_t) {
  if (code == kNotifyTransformFailed) ++g_failures;
}

// The metadata core, the calibration library and the colour library, as
// the program binds them at start-up (the library reads the still through
// them); once per process.
void BindLibraries() {
  static const bool bound = [] {
    const auto lib = [](const char* name) {
      return hlx::text::Utf8ToUtf16(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, name));
    };
    const auto file = [](const char* name) { return hlx::text::Utf8ToUtf16(std::string(HLX_BIN_DIR) + "/" + name); };
    PNXMXKManagerDLL::InitializeMXK(lib("ipTovinMXK").c_str());
    HLXOptraDLL::InitializeOptraDLL(lib("HLXAutoCalib").c_str());
    PNXJPEGDLL::InitializeJPEGLib(lib("Klr32P").c_str(), file("sRGB Profile.icc").c_str(),
                                  file("AdobeRGB.icc").c_str());
    return true;
  }();
  (void)bound;
}

// A lens still (of the camera's still size) in the folder; its wide path.
std::u16string LensStill(const rawtest::TempFolder& folder) {
  BindLibraries();
  mi_clips::ClipPlan plan;
  plan.kind = mi_clips::ClipKind::Jpeg;
  const std::string path = folder.Path() + "/LENS.JPG";
  if (folder.Path().empty() || !mi_clips::WriteClip(plan, path)) return {};
  return hlx::text::Utf8ToUtf16(path);
}

// A transform of the library for the lens still, for frames of w x h.
HLXOptraIF* StillTransform(const std::u16string& still, std::uint32_t w, std::uint32_t h, std::uint32_t threads) {
  std::unique_ptr<HLXOptraIF> t(HLXOptraDLL::CreateCPU(still.c_str(), threads, threads));
  if (!t || !t->SetInputPixelFormat(eOptraInput_RGB24, 0, 0) || !t->SetInputImageSize(w, h, w * 3)) return nullptr;
  return t.release();
}

// The filter's transforms, made that way.
OptraTransformFactory StillFactory(const std::u16string& still, std::uint32_t w, std::uint32_t h) {
  return [still, w, h](const std::u16string&, bool, std::int32_t, std::uint32_t threads) {
    return StillTransform(still, w, h, threads);
  };
}

// The buffer size the filter's output pin settled on the renderer's pin.
long NegotiatedBufferSize(IBaseFilter* renderer) {
  ComPtr<IPin> pin = PinOf(renderer, 0);
  if (!pin) return -1;
  ComPtr<IMemInputPin> input = Ask<IMemInputPin>(pin.Get(), IID_IMemInputPin);
  ComPtr<IMemAllocator> allocator;
  if (!input || FAILED(input->GetAllocator(allocator.ReleaseAndGetAddressOf()))) return -1;
  ALLOCATOR_PROPERTIES actual{};
  if (FAILED(allocator->GetProperties(&actual))) return -1;
  return actual.cbBuffer;
}

// Both rectangles of a VIDEOINFOHEADER(2) are (0, 0, w, h).
void ExpectRectangles(const MediaType& type, std::int32_t w, std::int32_t h) {
  for (std::size_t at : {std::size_t{0}, std::size_t{16}}) {
    EXPECT_EQ(type.Read<std::int32_t>(at), 0) << at;
    EXPECT_EQ(type.Read<std::int32_t>(at + 4), 0) << at;
    EXPECT_EQ(type.Read<std::int32_t>(at + 8), w) << at;
    EXPECT_EQ(type.Read<std::int32_t>(at + 12), h) << at;
  }
}

// The library's conversion of one RGB24 frame with `setting`, as the
// renderer's BGRX bytes.
std::vector<std::uint8_t> LibraryConversion(const std::u16string& clip, const VROptraSetting& setting, bool raw,
                                            std::uint32_t width, std::uint32_t height, const std::uint8_t* frame,
                                            std::int64_t index) {
  std::unique_ptr<HLXOptraIF> transform(StillTransform(clip, width, height, 2));
  if (!transform) return {};
  OptraConfig reference(setting, width, height, false);
  reference.SetRawSource(raw);
  reference.SetTransform(transform.get());
  reference.ApplyAllSetting();
  const std::uint32_t ow = reference.OutputWidth(), oh = reference.OutputHeight();
  std::vector<std::uint8_t> rgb(std::size_t{ow} * oh * 3);
  if (!transform->ConvertBufferWithLayout(frame, rgb.data(), static_cast<EStereoscopicImageType>(reference.OutputMode()),
                                          index))
    return {};
  std::vector<std::uint8_t> bgrx(std::size_t{ow} * oh * 4);
  Rgb24ToBgrxScalar(rgb.data(), bgrx.data(), std::size_t{ow} * oh);
  return bgrx;
}

// The settings the chains play with: the default two-eye
// equirectangular output, and the flat one.
std::vector<VROptraSetting> Settings() {
  VROptraSetting equirect;
  equirect.stabilisationMode = 0;
  VROptraSetting flat = equirect;
  flat.outputKind = 1;
  return {equirect, flat};
}

class Mp4Chain : public GraphFixture {
 protected:
  static void SetUpTestSuite() { tv::LoadMetadataCore(); }
  void SetUp() override {
    if (!tv::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    std::string error;
    path = ClipPath(Clip::kH264Gop12, &error);
    ASSERT_FALSE(path.empty()) << error;
    still = LensStill(folder);
    ASSERT_FALSE(still.empty());
  }
  void TearDown() override { Drop(); }
  void Drop() {
    if (optra) optra->StopApplyThread();
    optra.Reset();
    last.Reset();
    ReleaseGraph();
  }
  // parser -> decoder -> LUT [-> Optra] -> recorder; the frames recorded.
  std::vector<RecordedSample> Play(const VROptraSetting* setting) {
    MakeGraph(COINIT_MULTITHREADED);
    ComPtr<IBaseFilter> parser = AddFilter(TVRParseFilter::CreateInstance, u"parser");
    ComPtr<IBaseFilter> decoder = AddFilter(CMovieDecodeFilter::CreateInstance, u"decoder");
    ComPtr<IBaseFilter> lut = AddFilter(TVRLUTFilter::CreateInstance, u"lut");
    auto source = Ask<IFileSourceFilter>(parser.Get(), IID_IFileSourceFilter);
    EXPECT_EQ(source->Load(hlx::text::Utf8ToUtf16(path).c_str(), nullptr), S_OK);
    Connect(parser.Get(), 0, decoder.Get());
    Connect(decoder.Get(), 1, lut.Get());
    last = lut;
    if (setting) {
      ComPtr<IBaseFilter> filter = AddFilter(u"optra", &optraFilter);
      optra = Ask<ITVROptraFilter>(filter.Get(), IID_ITVROptraFilter);
      optraFilter->SetTransformFactory(StillFactory(still, 256, 128));
      optra->SetRawSource(false);
      Connect(lut.Get(), 1, filter.Get());
      OptraProcessorChoice cpu;
      optra->updateOptra(setting, &cpu, false, false);
      optra->SetNotifyCallback(&CountFailure, 0);
      last = filter;
    }
    ComPtr<IBaseFilter> base;
    recorder = AddRecorder(u"recorder", base);
    recorder->SetSyncSource(nullptr);
    Connect(last.Get(), 1, base.Get());
    bufferSize = NegotiatedBufferSize(base.Get());
    SendQualityTo(base.Get(), parser.Get(), 1);
    EXPECT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_TRUE(recorder->WaitForEndOfStream(1, 60s));
    std::vector<RecordedSample> samples = recorder->Samples();
    type = recorder->ConnectedType();
    if (optraFilter) filterClip = optraFilter->ClipPath();
    Drop();
    return samples;
  }

  rawtest::TempFolder folder;
  std::string path;
  std::u16string still, filterClip;
  ComPtr<ITVROptraFilter> optra;
  TVROptraFilter* optraFilter = nullptr;
  ComPtr<IBaseFilter> last;
  CRecordingRenderer* recorder = nullptr;
  MediaType type;
  long bufferSize = -1;
};

TEST_F(Mp4Chain, EveryFrameIsTheLibrarysConversionOfTheLutFrame) {
  const std::vector<RecordedSample> inputs = Play(nullptr);
  ASSERT_EQ(inputs.size(), 36u);
  const std::u16string& clip = still;
  for (const VROptraSetting& setting : Settings()) {
    SCOPED_TRACE(setting.outputKind);
    g_failures = 0;
    const std::vector<RecordedSample> outputs = Play(&setting);
    EXPECT_EQ(g_failures.load(), 0);
    ASSERT_EQ(outputs.size(), inputs.size());
    // The clip's path reached the filter in the input type's clip record.
    EXPECT_EQ(filterClip, hlx::text::Utf8ToUtf16(path));
    OptraConfig sizes(setting, 256, 128, false);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_RGB32);
    EXPECT_EQ(type.cbFormat(), 520u);
    EXPECT_EQ(type.Read<std::uint32_t>(88), 0x34524742u);
    EXPECT_EQ(type.Read<std::int32_t>(76), static_cast<std::int32_t>(sizes.OutputWidth()));
    EXPECT_EQ(type.Read<std::int32_t>(80), static_cast<std::int32_t>(sizes.OutputHeight()));
    ExpectRectangles(type, static_cast<std::int32_t>(sizes.OutputWidth()),
                     static_cast<std::int32_t>(sizes.OutputHeight()));
    EXPECT_EQ(bufferSize, static_cast<long>(sizes.OutputWidth() * sizes.OutputHeight() * 4));
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      const RecordedSample& in = inputs[k];
      ASSERT_EQ(in.bytes.size(), kFrameDataHeaderSize + 256u * 128 * 3);
      const FrameDataHeader header = FrameDataHeader::ReadFrom(in.bytes.data());
      const std::vector<std::uint8_t> expected =
          LibraryConversion(clip, setting, false, 256, 128, in.bytes.data() + kFrameDataHeaderSize, header.frame);
      ASSERT_FALSE(expected.empty());
      // The equirectangular setting draws a picture, not an empty frame.
      // (These small test frames are not of the lens circles' shape: the
      // flat fit puts every output pixel outside them, so it is black.)
      if (setting.outputKind != 1) {
        EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 0) << "frame " << k << " came out black";
      }
      EXPECT_EQ(outputs[k].start, in.start) << k;
      EXPECT_TRUE(outputs[k].bytes == expected) << "frame " << k;
    }
  }
}

KrxClip RawClip() {
  KrxClip clip;
  clip.width = 64;
  clip.height = 32;
  clip.frames = clip.metadataSamples = 4;
  clip.greyLevels = {8000, 30000, 52000};
  return clip;
}

class RawChain : public GraphFixture {
 protected:
  void SetUp() override {
    if (!rawdevtest::SdkReady()) GTEST_SKIP() << "no raw SDK stand-in in " << HLX_BIN_DIR;
    baseline_ = rawdevtest::TheSdk().live();
    clipPath = rawtest::WriteClip(folder_, RawClip(), "CLIP0001.KRX");
    ASSERT_FALSE(clipPath.empty());
    still = LensStill(folder_);
    ASSERT_FALSE(still.empty());
  }
  void TearDown() override {
    Drop();
    if (rawdevtest::TheSdk().loaded) {
      EXPECT_EQ(rawdevtest::TheSdk().live(), baseline_);
    }
  }
  void Drop() {
    if (optra) optra->StopApplyThread();
    optra.Reset();
    ReleaseGraph();
  }
  // parser -> decompress -> developer -> [Optra -> recorder | releasing
  // renderer], set up in the program's order.
  void Build(const VROptraSetting* setting) {
    MakeGraph(COINIT_MULTITHREADED);
    ComPtr<IBaseFilter> parserBase = AddFilter(CRawParseFilter::CreateInstance, u"parser");
    auto parser = Ask<ICRawParserFilter>(parserBase.Get(), IID_ICRawParserFilter);
    ASSERT_EQ(parser->LoadClip(clipPath.c_str(), rawdevtest::TheSdk().table), S_OK);
    RawHeaderEntry entries[3] = {};
    parser->GetHeaderEntrySizes(entries);
    for (int i = 0; i < 3; ++i) {
      entryBytes_[i].assign(entries[i].length, 0);
      entries[i].data = entryBytes_[i].data();
    }
    ASSERT_EQ(parser->GetHeaderEntries(entries), S_OK);
    ComPtr<IBaseFilter> decompressBase = AddFilter(CRawDecompressFilter::CreateInstance, u"decompress");
    auto decompress = Ask<IRawDecompressFilter>(decompressBase.Get(), IID_IRawDecompressFilter);
    Connect(parserBase.Get(), 0, decompressBase.Get());
    decompress->CreateProcessRef(rawdevtest::TheSdk().table);
    decompress->SetHeaderEntries(entries);
    decompress->SetDecodeOption(1);
    ComPtr<IBaseFilter> developBase = AddFilter(CRawDevFilter::CreateInstance, u"developer");
    auto develop = Ask<ICRawDevFilter>(developBase.Get(), IID_ICRawDevFilter);
    develop->SetMetadataBlocks(entries);
    Connect(decompressBase.Get(), 1, developBase.Get());
    OptraProcessorChoice cpu;
    develop->CreateProcessRef(&cpu, rawdevtest::TheSdk().table);
    develop->SetDecodeLevel(1);
    ComPtr<IBaseFilter> rendererBase;
    if (setting) {
      ComPtr<IBaseFilter> filter = AddFilter(u"optra", &optraFilter);
      optra = Ask<ITVROptraFilter>(filter.Get(), IID_ITVROptraFilter);
      optraFilter->SetTransformFactory(StillFactory(still, 64, 32));
      optra->SetRawSource(true);
      Connect(developBase.Get(), 1, filter.Get());
      optra->updateOptra(setting, &cpu, false, true);
      optra->SetNotifyCallback(&CountFailure, 0);
      recorder = AddRecorder(u"recorder", rendererBase);
      recorder->SetSyncSource(nullptr);
      Connect(filter.Get(), 1, rendererBase.Get());
      bufferSize = NegotiatedBufferSize(rendererBase.Get());
    } else {
      releasing = CReleasingRenderer::Create();
      EXPECT_EQ(releasing->NonDelegatingQueryInterface(IID_IBaseFilter, rendererBase.ReleaseAndGetVoidAddress()), S_OK);
      EXPECT_EQ(builder->AddFilter(rendererBase.Get(), u"renderer"), S_OK);
      releasing->SetSyncSource(nullptr);
      Connect(developBase.Get(), 1, rendererBase.Get());
    }
    SendQualityTo(rendererBase.Get(), parserBase.Get(), 1);
  }

  rawtest::TempFolder folder_;
  std::size_t baseline_ = 0;
  std::u16string clipPath, still;
  std::vector<std::vector<std::uint8_t>> entryBytes_ = std::vector<std::vector<std::uint8_t>>(3);
  ComPtr<ITVROptraFilter> optra;
  TVROptraFilter* optraFilter = nullptr;
  CRecordingRenderer* recorder = nullptr;
  CReleasingRenderer* releasing = nullptr;
  long bufferSize = -1;
};

TEST_F(RawChain, EveryFrameIsTheLibrarysConversionOfTheDevelopedFrame) {
  Build(nullptr);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(releasing->WaitForEndOfStream(30s));
  const std::vector<TakenSample> inputs = releasing->Samples();
  Drop();
  ASSERT_EQ(inputs.size(), 4u);
  for (const VROptraSetting& setting : Settings()) {
    SCOPED_TRACE(setting.outputKind);
    g_failures = 0;
    Build(&setting);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(recorder->WaitForEndOfStream(1, 30s));
    const std::vector<RecordedSample> outputs = recorder->Samples();
    const MediaType type = recorder->ConnectedType();
    Drop();
    EXPECT_EQ(g_failures.load(), 0);
    ASSERT_EQ(outputs.size(), inputs.size());
    OptraConfig sizes(setting, 64, 32, false);
    EXPECT_EQ(type.cbFormat(), 256u);
    EXPECT_EQ(type.Read<std::uint32_t>(88), 0x34524742u);
    EXPECT_EQ(type.Read<std::int32_t>(76), static_cast<std::int32_t>(sizes.OutputWidth()));
    EXPECT_EQ(type.Read<std::int32_t>(80), static_cast<std::int32_t>(sizes.OutputHeight()));
    ExpectRectangles(type, static_cast<std::int32_t>(sizes.OutputWidth()),
                     static_cast<std::int32_t>(sizes.OutputHeight()));
    EXPECT_EQ(bufferSize, static_cast<long>(sizes.OutputWidth() * sizes.OutputHeight() * 4));
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      ASSERT_EQ(inputs[k].frame.size(), 64u * 32 * 3);
      const std::vector<std::uint8_t> expected = LibraryConversion(
          still, setting, true, 64, 32, inputs[k].frame.data(), static_cast<std::int64_t>(inputs[k].header.frameIndex));
      ASSERT_FALSE(expected.empty());
      if (setting.outputKind != 1) {
        EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 0) << "frame " << k << " came out black";
      }
      EXPECT_TRUE(outputs[k].bytes == expected) << "frame " << k;
    }
  }
}

}  // namespace
