// The raw decompress and developer filters in a real graph behind the raw
// parser, on KRX clips of the fixture writer, into a renderer that keeps
// what each SDK buffer held and returns it. The stand-in SDK's live blocks
// are counted around every case.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/CRawDecompressFilter.h"
#include "libs/filters/CRawDevelopFilter.h"
#include "libs/filters/CRawParseFilter.h"
#include "libs/filters/tests/raw/ReleasingRenderer.h"
#include "libs/filters/tests/rawdev/RawDevFixtures.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "tests/support/EndsWithin.h"

using namespace tvrflts;
using namespace tvrflts::rawdevtest;
using rawtest::CReleasingRenderer;
using rawtest::TakenSample;
using namespace hlx::dshow;
using namespace std::chrono_literals;

namespace {

// An interface that is refused is recorded as a failed expectation and the function still returns.
// ASSERT_EQ can't be used here, because googletest allows it only in functions that return void.
template <class T>
ComPtr<T> Ask(IUnknown* object, REFIID iid) {
  ComPtr<T> out;
  EXPECT_EQ(object->QueryInterface(iid, out.ReleaseAndGetVoidAddress()), S_OK);
  return out;
}

// 64 x 32 divides evenly by the decode options 1, 2 and 4 that the cases use, giving 64 x 32, 32 x
// 16 and 16 x 8. There is one metadata sample per frame.
KrxClip Clip(std::uint32_t frames) {
  KrxClip clip;
  clip.width = 64;
  clip.height = 32;
  clip.frames = frames;
  clip.metadataSamples = frames;
  clip.greyLevels = {8000, 20000, 32000, 44000, 56000};
  return clip;
}

// SetUp makes the graph and the parser, and Build adds the other filters for one clip and option,
// so a case calls Build before it touches `decompress`, `develop` or `renderer`. The plain filter
// pointers hold no reference: they are good only until TearDown drops the graph.
class RawDevGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SdkReady()) GTEST_SKIP() << "no raw SDK stand-in in " << HLX_BIN_DIR;
    ResetScript();
    log.codes.clear();
    // Taken before this case creates a filter, so blocks that were live already don't count
    // against it when TearDown compares.
    baseline_ = TheSdk().live();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    RegisterBuiltInClasses();
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               builder.ReleaseAndGetVoidAddress()),
              S_OK);
    control = Ask<IMediaControl>(builder.Get(), IID_IMediaControl);
    parserBase = Add(CRawParseFilter::CreateInstance, u"parser", &parserUnknown);
    parser = Ask<ICRawParserFilter>(parserBase.Get(), IID_ICRawParserFilter);
  }
  void TearDown() override {
    // Streaming stops before any reference is dropped. The graph holds its own references to the
    // filters, so the builder goes last, and only then can the block count below be judged.
    if (control) control->Stop();
    control.Reset();
    parser.Reset();
    decompress.Reset();
    develop.Reset();
    parserBase.Reset();
    decompressBase.Reset();
    developBase.Reset();
    rendererBase.Reset();
    builder.Reset();
    // googletest runs TearDown even when SetUp skipped, and a skip returns before CoInitializeEx.
    // The matching CoUninitialize therefore depends on the SDK being loaded, and it comes after
    // every interface above has been released.
    if (TheSdk().loaded) {
      CoUninitialize();
      // Every SDK buffer of every stage is back once the graph is gone.
      EXPECT_EQ(TheSdk().live(), baseline_);
    }
    ResetScript();
  }
  // The returned pointer carries the reference gained by the query, while `made` receives the bare
  // object with no reference of its own. Callers cast `made` down to the concrete filter to reach
  // members that the interfaces don't offer.
  ComPtr<IBaseFilter> Add(CUnknown* (*create)(IUnknown*, HRESULT*), const char16_t* name,
                          CUnknown** made = nullptr) {
    HRESULT hr = E_FAIL;
    CUnknown* object = create(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    if (made) *made = object;
    ComPtr<IBaseFilter> base;
    EXPECT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, base.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(builder->AddFilter(base.Get(), name), S_OK);
    return base;
  }
  // Pins go by enumeration order. Build relies on it: on the decompressor and the developer pin 0
  // is the input and pin 1 the output, and on the parser pin 0 feeds the decompressor. An index
  // past the last pin throws from at().
  static ComPtr<IPin> Pin(IBaseFilter* filter, std::size_t index) {
    std::vector<ComPtr<IPin>> pins;
    filter->EnumPins(&pins);
    return pins.at(index);
  }
  // parser -> decompress [-> developer] -> renderer, set up in the
  // program's order; quality reports of the renderer go to the audio pin,
  // which ignores them, so no frame is dropped on a loaded machine.
  void Build(const KrxClip& clip, std::uint32_t option, bool withDeveloper, KrxSdkFunc sdk = ScriptedTable()) {
    clip_ = clip;
    option_ = option;
    const std::u16string path = rawtest::WriteClip(folder_, clip, "CLIP0001.KRX");
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(parser->LoadClip(path.c_str(), TheSdk().table), S_OK);
    RawHeaderEntry sizes[3] = {};
    // Two passes: the first call gives each entry's length, the loop provides that much memory,
    // and the second call fills it in.
    parser->GetHeaderEntrySizes(sizes);
    for (int i = 0; i < 3; ++i) {
      entryBytes_[i].assign(sizes[i].length, 0);
      sizes[i].data = entryBytes_[i].data();
    }
    ASSERT_EQ(parser->GetHeaderEntries(sizes), S_OK);
    // This copies the entry records but not their bytes. The `data` pointers still lead into
    // `entryBytes_`, which must not be resized while the filters or DevelopDirectly use
    // `entries_`.
    entries_.assign(sizes, sizes + 3);

    CUnknown* made = nullptr;
    decompressBase = Add(CRawDecompressFilter::CreateInstance, u"decompress", &made);
    decompressFilter = static_cast<CRawDecompressFilter*>(static_cast<CBaseFilter*>(made));
    decompress = Ask<IRawDecompressFilter>(decompressBase.Get(), IID_IRawDecompressFilter);
    ASSERT_EQ(builder->Connect(Pin(parserBase.Get(), 0).Get(), Pin(decompressBase.Get(), 0).Get()), S_OK);
    decompress->SetErrorCallback(&CallbackLog::Record, log.Context());
    decompress->CreateProcessRef(sdk);
    decompress->SetHeaderEntries(entries_.data());
    decompress->SetDecodeOption(option);
    // `last` is the filter whose pin 1 feeds the renderer, so one connection below serves the
    // graph with and without the developer.
    IBaseFilter* last = decompressBase.Get();
    if (withDeveloper) {
      developBase = Add(CRawDevFilter::CreateInstance, u"developer", &made);
      developFilter = static_cast<CRawDevFilter*>(static_cast<CBaseFilter*>(made));
      develop = Ask<ICRawDevFilter>(developBase.Get(), IID_ICRawDevFilter);
      develop->SetNotifyCallback(&CallbackLog::Record, log.Context());
      develop->SetMetadataBlocks(entries_.data());
      ASSERT_EQ(builder->Connect(Pin(decompressBase.Get(), 1).Get(), Pin(developBase.Get(), 0).Get()), S_OK);
      OptraProcessorChoice cpu;
      develop->CreateProcessRef(&cpu, sdk);
      // The developer gets the same option as the decompressor, since the frames that reach it are
      // already reduced by that factor.
      develop->SetDecodeLevel(static_cast<std::int32_t>(option));
      last = developBase.Get();
    }
    renderer = CReleasingRenderer::Create();
    EXPECT_EQ(renderer->NonDelegatingQueryInterface(IID_IBaseFilter, rendererBase.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(builder->AddFilter(rendererBase.Get(), u"renderer"), S_OK);
    ASSERT_EQ(builder->Connect(Pin(last, 1).Get(), Pin(rendererBase.Get(), 0).Get()), S_OK);
    ComPtr<IQualityControl> upstream, ignorer;
    EXPECT_EQ(Pin(rendererBase.Get(), 0)->QueryInterface(IID_IQualityControl, upstream.ReleaseAndGetVoidAddress()),
              S_OK);
    EXPECT_EQ(Pin(parserBase.Get(), 1)->QueryInterface(IID_IQualityControl, ignorer.ReleaseAndGetVoidAddress()), S_OK);
    upstream->SetSink(ignorer.Get());
  }
  // Integer division, then rounding down to an even number: 64 at option 4 gives 16, and a width
  // of 70 would give 17 and then 16.
  std::uint32_t ReducedWidth() const { return clip_.width / option_ / 2 * 2; }
  std::uint32_t ReducedHeight() const { return clip_.height / option_ / 2 * 2; }
  // Takes the first of the parser's pins that both offers seeking and answers GetDuration with
  // S_OK. The result is null when none does, so the caller has to check it.
  ComPtr<IMediaSeeking> Seeking() {
    ComPtr<IMediaSeeking> s;
    for (std::size_t i = 0; i < 3 && !s; ++i) {
      ComPtr<IMediaSeeking> candidate;
      const HRESULT asked =
          Pin(parserBase.Get(), i)->QueryInterface(IID_IMediaSeeking, candidate.ReleaseAndGetVoidAddress());
      if (SUCCEEDED(asked) && candidate) {
        LONGLONG duration = 0;
        if (candidate->GetDuration(&duration) == S_OK) s = candidate;
      }
    }
    return s;
  }
  // Each sample's frame against the fixture's plane of its frame index.
  void ExpectDecompressed(const std::vector<TakenSample>& samples) {
    for (const TakenSample& t : samples) {
      const auto k = static_cast<std::uint32_t>(t.header.frameIndex);
      const std::vector<std::uint16_t> plane = SourcePlane(clip_, k, option_);
      EXPECT_EQ(t.header.outputWidth, ReducedWidth());
      EXPECT_EQ(t.header.outputHeight, ReducedHeight());
      // The plane holds 16-bit values, hence twice its element count in bytes. The size must be
      // fatal here, or memcmp could read past the shorter buffer.
      ASSERT_EQ(t.frame.size(), plane.size() * 2) << t.header.frameIndex;
      EXPECT_EQ(std::memcmp(t.frame.data(), plane.data(), t.frame.size()), 0) << t.header.frameIndex;
    }
  }

  rawtest::TempFolder folder_;
  std::size_t baseline_ = 0;
  KrxClip clip_;
  std::uint32_t option_ = 1;
  // Owns the bytes that the `data` pointers in `entries_` refer to.
  std::vector<Bytes> entryBytes_ = std::vector<Bytes>(3);
  std::vector<RawHeaderEntry> entries_;
  ComPtr<IGraphBuilder> builder;
  ComPtr<IMediaControl> control;
  CUnknown* parserUnknown = nullptr;
  ComPtr<IBaseFilter> parserBase, decompressBase, developBase, rendererBase;
  ComPtr<ICRawParserFilter> parser;
  ComPtr<IRawDecompressFilter> decompress;
  ComPtr<ICRawDevFilter> develop;
  CRawDecompressFilter* decompressFilter = nullptr;
  CRawDevFilter* developFilter = nullptr;
  CReleasingRenderer* renderer = nullptr;
  CallbackLog log;
};

TEST_F(RawDevGraph, EveryDecompressedFrameIsTheWritersPlaneAtEachDecodeOption) {
  for (const std::uint32_t option : {1u, 2u, 4u}) {
    SCOPED_TRACE(option);
    // googletest calls SetUp once per test, so each option gets its fresh graph by hand. TearDown
    // comes first and checks the previous round for unreturned blocks; the last round is checked
    // by googletest's own call.
    TearDown();
    SetUp();
    Build(Clip(4), option, false);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(renderer->WaitForEndOfStream(20s));
    const std::vector<TakenSample> samples = renderer->Samples();
    ASSERT_EQ(samples.size(), 4u);
    for (std::size_t k = 0; k < samples.size(); ++k) EXPECT_EQ(samples[k].header.frameIndex, k);
    ExpectDecompressed(samples);
    EXPECT_TRUE(log.Codes().empty());
  }
}

TEST_F(RawDevGraph, EveryDevelopedPictureIsTheStandInsOwnDevelopment) {
  Build(Clip(3), 2, true);
  // Settings of the program's kinds: a warmer temperature and BT.709.
  develop->SetColorTemp(6500);
  develop->SetGamma(65);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(renderer->WaitForEndOfStream(20s));
  const std::vector<TakenSample> samples = renderer->Samples();
  ASSERT_EQ(samples.size(), 3u);
  // This is the filter's live block, not a copy. It is read after the end of the stream, when it
  // holds the settings made before Run as well as the words filled in while streaming, so the
  // direct development below uses the same values.
  RawDevelopParamBlock& p = developFilter->Params();
  for (const TakenSample& t : samples) {
    SCOPED_TRACE(t.header.frameIndex);
    EXPECT_EQ(t.header.metadataSize, 0u);
    EXPECT_EQ(t.payload.size(), kRawReferencePayloadFixedSize);
    EXPECT_EQ(t.header.outputWidth, ReducedWidth());
    EXPECT_EQ(t.header.outputHeight, ReducedHeight());
    const auto k = static_cast<std::uint32_t>(t.header.frameIndex);
    // The expected picture skips the graph: the fixture's own plane goes straight to the SDK with
    // the same words. A fault in either filter therefore shows up as a difference.
    const Bytes expected = DevelopDirectly(entries_, SourcePlane(clip_, k, 2),
                                           ReducedWidth(), ReducedHeight(), p.image, p.output);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(t.frame, expected);
  }
  // The picture type: 256 bytes, RGB24 as "BGR3" at the input's size, the
  // raw format identifier carried on; one type only.
  MediaType type;
  ASSERT_EQ(Pin(developBase.Get(), 1)->ConnectionMediaType(&type), S_OK);
  EXPECT_EQ(type.cbFormat(), 256u);
  EXPECT_EQ(type.Read<std::uint16_t>(rawformat::kBiBitCount), 24);
  EXPECT_EQ(type.Read<std::uint32_t>(rawformat::kBiCompression), 0x33524742u);
  // The type says 64 x 32 while the samples at option 2 are 32 x 16, so the real picture size has
  // to come from the frame header.
  EXPECT_EQ(type.Read<std::int32_t>(rawformat::kBiWidth), clip_.width);  // the parser's, unreduced
  EXPECT_EQ(type.Read<std::int32_t>(rawformat::kBiHeight), clip_.height);
  EXPECT_EQ(type.Read<std::uint32_t>(rawformat::kFormatId), p.image.words[2]);
  EXPECT_EQ(developFilter->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
  // The capture size of the clip went into the output words.
  EXPECT_EQ(p.output.words[devword::kCaptureWidth], 64u);
  EXPECT_EQ(p.output.words[devword::kCaptureHeight], 32u);
  EXPECT_TRUE(log.Codes().empty());
}

TEST_F(RawDevGraph, SeeksFlushesAndStopsGiveEveryBufferBack) {
  Build(Clip(12), 1, true);
  ComPtr<IMediaSeeking> seeking = Seeking();
  ASSERT_TRUE(seeking);
  // A paused seek, with frames queued in every stage.
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  OAFilterState state = 0;
  // Waits up to 20 seconds for the pause to complete. S_OK means that the transition is over, so
  // the seek below meets a graph that is really paused.
  EXPECT_EQ(control->GetState(20000, &state), S_OK);
  // Positions are in units of 100 ns: this is 0.2 s, and the running seek below goes back to 0.1
  // s.
  LONGLONG at = 2'000'000;
  EXPECT_EQ(seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  // A running seek.
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  at = 1'000'000;
  EXPECT_EQ(seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  ASSERT_TRUE(renderer->WaitForEndOfStream(20s));
  // After the last seek the frames run on from where it went.
  const std::vector<TakenSample> samples = renderer->Samples();
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(samples.back().header.frameIndex, 11u);
  // At least one flush for each of the two seeks.
  EXPECT_GE(renderer->Flushes(), 2);
  control->Stop();
  // Stopping the workers, twice each, leaves nothing behind.
  decompress->StopDecoding();
  // The second call finds the worker already stopped and must return without harm.
  decompress->StopDecoding();
  develop->StopApplyThread();
  develop->StopApplyThread();
  EXPECT_TRUE(log.Codes().empty());
  // No worker is left to take a flush marker: a flush still ends.
  for (IBaseFilter* filter : {decompressBase.Get(), developBase.Get()}) {
    ComPtr<IPin> input = Pin(filter, 0);
    EXPECT_TRUE(hlx::testing::EndsWithin(10s, [input] {
      input->BeginFlush();
      input->EndFlush();
    }));
  }
}

TEST_F(RawDevGraph, ScriptedSdkFailuresDropTheFrameAndLeakNothing) {
  // The image buffer of a 64 x 32 plane: (32 + 1) rows of 128 bytes.
  constexpr std::uint32_t kImageBuffer = 33 * 128;
  struct Case {
    const char* what;
    int failImage, zeroDecode;
    std::uint32_t failAllocation;
    std::vector<std::uint64_t> frames;  // delivered
    // One failed KrxGetImage reports twice, 7 and then 4, and costs frame 0 alone. A failed
    // allocation reports a single 4 for each of the three frames, and a zero-size decode drops its
    // frame without a report.
    std::vector<std::int32_t> codes;    // reported, in order
  };
  const Case cases[] = {
      {"failed KrxGetImage", 1, 0, 0, {1, 2}, {7, 4}},
      {"failed image allocation", 0, 0, kImageBuffer, {}, {4, 4, 4}},
      {"zero-size decode", 0, 1, 0, {1, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Build(Clip(3), 1, false);
    // Set after SetUp, which resets the script, and before Run, so that the first frame already
    // meets the failure.
    TheScript().failDecompressImage = c.failImage;
    TheScript().zeroDecompress = c.zeroDecode;
    TheScript().failAllocateSize = c.failAllocation;
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(renderer->WaitForEndOfStream(20s));
    const std::vector<TakenSample> samples = renderer->Samples();
    std::vector<std::uint64_t> frames;
    for (const TakenSample& t : samples) frames.push_back(t.header.frameIndex);
    EXPECT_EQ(frames, c.frames);
    ExpectDecompressed(samples);
    EXPECT_EQ(log.Codes(), c.codes);
  }
}

TEST_F(RawDevGraph, UpdateProcessRefDuringPlaybackSwapsTheReferenceBetweenFrames) {
  Build(Clip(30), 2, true);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  // Two delivered samples prove that streaming is under way, so the updates below hit a working
  // developer with most of the 30 frames still to come.
  ASSERT_TRUE(renderer->WaitForSamples(2, 20s));
  OptraProcessorChoice cpu;
  develop->UpdateProcessRef(&cpu);
  develop->UpdateProcessRef(&cpu);
  ASSERT_TRUE(renderer->WaitForEndOfStream(20s));
  // One reference from Build and one for each of the two updates.
  EXPECT_EQ(TheScript().developCreates.load(), 3);
  const std::vector<TakenSample> samples = renderer->Samples();
  ASSERT_EQ(samples.size(), 30u);
  // Every frame was developed whole by one reference or the other.
  for (const TakenSample& t : samples) EXPECT_EQ(t.frame.size(), std::size_t{ReducedWidth()} * 3 * ReducedHeight());
  EXPECT_NE(developFilter->Params().image.words[2], 0u);
  EXPECT_TRUE(log.Codes().empty());
}

TEST_F(RawDevGraph, TheCalibrationGrabDecompressesAndDevelopsOneFrameOnTheCallersThread) {
  Build(Clip(3), 2, true);
  // The graph is never run in this case: each stage is called directly and its result handed to
  // the next by the test.
  const std::int64_t size = parser->PrepareVideoBuffer(1);
  ASSERT_GT(size, 0);
  Bytes copied(static_cast<std::size_t>(size));
  ASSERT_TRUE(parser->getVideoBuffer(1, &copied));
  decompress->DecompressFrame(copied);
  const std::uint64_t decompressedSize = decompress->GetDecompressDataSize();
  RawFrameHeader header;
  ASSERT_GT(decompressedSize, kRawReferencePayloadFixedSize);
  // One byte too few must be refused without losing the frame, so the retry at the full size
  // succeeds. That successful read empties the store, and the size falls to 0.
  Bytes decompressed(static_cast<std::size_t>(decompressedSize) - 1);
  EXPECT_FALSE(decompress->GetDecompressDataBuffer(&decompressed));  // kept
  decompressed.resize(static_cast<std::size_t>(decompressedSize));
  ASSERT_TRUE(decompress->GetDecompressDataBuffer(&decompressed));
  EXPECT_EQ(decompress->GetDecompressDataSize(), 0u);
  ASSERT_TRUE(ReadRawFrameHeader(decompressed.data(), decompressed.size(), header));
  void* plane = nullptr;
  // The buffer carries the address of the SDK's block and not the pixels, so copying its bytes
  // doesn't copy the picture.
  ASSERT_TRUE(ReadReferencePointer(decompressed.data(), decompressed.size(), &plane));
  ASSERT_NE(plane, nullptr);
  const std::vector<std::uint16_t> expected = SourcePlane(clip_, 1, 2);
  ASSERT_EQ(header.dataSize, expected.size() * 2);
  EXPECT_EQ(std::memcmp(plane, expected.data(), header.dataSize), 0);

  // The developer takes the decompressed buffer over and returns it.
  EXPECT_TRUE(develop->DevelopFrame(decompressed));
  ASSERT_EQ(develop->GetVideoDevBufferSize(), 112u);
  Bytes developed(112);
  ASSERT_TRUE(develop->getVideoDevBuffer(&developed));
  EXPECT_FALSE(develop->getVideoDevBuffer(&developed));
  ASSERT_TRUE(ReadRawFrameHeader(developed.data(), developed.size(), header));
  void* picture = nullptr;
  ASSERT_TRUE(ReadReferencePointer(developed.data(), developed.size(), &picture));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(header.dataSize, std::size_t{ReducedWidth()} * 3 * ReducedHeight());
  // Developed with the default image words: gamma 0x102, colour space 0.
  KrxDevelopRecord defaults = RawDevelopParamBlock::DefaultImage();
  // Word 2 isn't a setting: it carries the clip's format identifier, so it is taken from the live
  // block in place of the default.
  defaults.words[2] = developFilter->Params().image.words[2];
  defaults.words[devword::kGamma] = 0x102;
  defaults.words[devword::kColourSpace] = 0;
  const Bytes direct = DevelopDirectly(entries_, expected, ReducedWidth(), ReducedHeight(), defaults,
                                       developFilter->Params().output);
  ASSERT_EQ(direct.size(), header.dataSize);
  EXPECT_EQ(std::memcmp(picture, direct.data(), direct.size()), 0);
  // Without this the block would still be live in TearDown and the count would end above the
  // baseline.
  TheSdk().table.KrxDeallocate(picture, 1);  // the caller's now

  // The developed 32 x 16 picture shows the 64 x 32 capture at half size.
  std::int32_t x = -1, y = -1;
  // Each axis is scaled by capture size over picture size: 10 * 64 / 32 = 20 and 5 * 32 / 16 = 10.
  // Starting from -1 shows that both outputs were written.
  develop->TransformPoint(10, 5, &x, &y);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 10);
}

}  // namespace
