// The decoder and LUT filters' types, buffers, colour choice and LUT mode,
// with a source pin that offers the parser's type for a chosen clip record.
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "libs/filters/CMCDecoder.h"
#include "libs/filters/CMovieDecodeFilter.h"
#include "libs/filters/FrameKind.h"
#include "libs/filters/KRXStatic.h"
#include "libs/filters/TVRFltsModule.h"
#include "libs/filters/TVRFltsUids.h"
#include "libs/filters/TVRLUTFilter.h"
#include "libs/filters/tests/decoder/FilterFixtures.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "tests/support/recording/RecordingRenderer.h"

using namespace tvrflts;
using namespace tvrflts::testing;
using namespace hlx::dshow;
using hlx::testing::CRecordingRenderer;
using namespace std::chrono_literals;

namespace {

// Polls every millisecond. The condition is tested before the deadline, so one that turns true
// during the last sleep still counts as success.
template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The first two columns are the converter's own small codes, not the numbers in the clip record: a
// record with primaries 9 and transfer 1 reaches code 6 in SetLutModeRebuildsOnlyOnAChange, which
// is the row {2, 1} here. A result of -1 means that no conversion exists.
TEST(SelectColorConversion, ChoosesTheCodeOfPrimariesTransferKindAndFormat) {
  struct Case {
    int primaries, transfer;
    std::uint32_t kind;
    std::int32_t format, code;
  };
  // Under format 1, primaries 2 has a code for each transfer from 1 to 6, while 1 and 3 have gaps.
  // Under format 2, transfer 4 gives 11 plus the primaries and transfer 5 gives 14 plus the
  // primaries, so {3, 5} is 17; {1, 1} still gives the ordinary 0.
  const Case cases[] = {
      {1, 1, 5, 1, 0},   {1, 3, 5, 1, 1},   {1, 4, 6, 1, 9},   {1, 5, 5, 1, 3},   {1, 2, 5, 1, -1},
      {1, 6, 5, 1, -1},  {2, 1, 5, 1, 6},   {2, 2, 6, 1, 7},   {2, 3, 5, 1, 2},   {2, 4, 5, 1, 10},
      {2, 5, 5, 1, 4},   {2, 6, 6, 1, 8},   {3, 4, 5, 1, 11},  {3, 5, 5, 1, 5},   {3, 1, 5, 1, -1},
      {0, 1, 5, 1, -1},  {1, 0, 5, 1, -1},  {4, 1, 5, 1, -1},  {1, 7, 5, 1, -1},
      // The maker's second brand with the second and third log curves.
      {1, 4, 6, 2, 12},  {2, 4, 6, 2, 13},  {3, 4, 6, 2, 14},  {1, 5, 6, 2, 15},  {2, 5, 6, 2, 16},
      {3, 5, 6, 2, 17},  {0, 5, 6, 2, -1},  {1, 1, 6, 2, 0},
      // The maker's QuickTime brand (its PCM recordings): the ordinary rules.
      {1, 1, 5, 0, 0},   {1, 3, 5, 0, 1},   {2, 4, 6, 0, 10},  {1, 2, 5, 0, -1},
      // A raw movie, or frames the converter cannot take.
      {1, 1, 5, -1, -1}, {1, 1, 0, 1, -1},  {1, 1, 4, 1, -1},  {1, 1, 2, 1, 0},
      {1, 1, 3, 1, 0},
  };
  // The inputs are printed with a failure because the line number is the same for every row.
  for (const Case& c : cases)
    EXPECT_EQ(SelectColorConversion(c.primaries, c.transfer, c.kind, c.format), c.code)
        << c.primaries << " " << c.transfer << " " << c.kind << " " << c.format;
}

// The second brand and bit 30 outrank chroma and depth: both give X210 even for 8-bit 4:2:0.
// Otherwise chroma 1 with depth 0 gives NV12, chroma 2 with depth 2 gives X210, and a mixed pair
// such as 2 and 0 keeps the kind the codec suggested.
TEST(RefineFrameKind, FollowsTheClipsChromaDepthAndFormat) {
  struct Case {
    std::uint32_t codecKind;
    std::int32_t format;
    std::uint32_t flagWord;
    std::uint8_t chroma, depth;
    std::uint32_t kind;
  };
  const Case cases[] = {
      {kFrameX210, 1, 0, 1, 0, kFrameNV12},             // 8-bit 4:2:0 HEVC
      {kFrameNV12, 1, 0, 2, 2, kFrameX210},             // 10-bit 4:2:2 H.264
      {kFrameNV12, 2, 0, 1, 0, kFrameX210},             // the second brand: always X210
      {kFrameNV12, 1, 1u << 30, 1, 0, kFrameX210},      // bit 30 of the flag word
      {kFrameNV12, 1, 1u << 29, 1, 0, kFrameNV12},
      {kFrameX210, 1, 0, 255, 255, kFrameX210},         // unknown: the codec's kind
      {kFrameNV12, 1, 0, 2, 0, kFrameNV12},
  };
  for (const Case& c : cases) {
    BasicVideoInfo info;
    info.brandKind = c.format;
    // The flag word is read from modelId, so setting a model number in a test can also switch the
    // frame kind through bit 30.
    info.modelId = c.flagWord;
    info.chromaFormat = c.chroma;
    info.bitDepthLumaMinus8 = c.depth;
    // Chroma and depth are 8-bit integers, which a stream would print as characters without the
    // casts.
    EXPECT_EQ(RefineFrameKind(c.codecKind, info), c.kind) << c.format << " " << int(c.chroma) << int(c.depth);
  }
}

// Structure 0 gives 1 whatever the second value is. Structure 2 depends on it: 131 gives 2, 130
// gives 3, and 129 gives 0. The other structures tried give 0.
TEST(VideoKindCode, IsTheDropModeRule) {
  struct Case {
    std::uint32_t structure;
    std::int16_t sub;
    std::uint32_t code;
  };
  const Case cases[] = {{0, -1, 1}, {0, 131, 1}, {2, 131, 2}, {2, 130, 3}, {2, 129, 0}, {1, 131, 0}, {0xFFFFFFFF, -1, 0}};
  for (const Case& c : cases) {
    BasicVideoInfo info;
    info.tag4026Mode = c.structure;
    info.setting3 = c.sub;
    EXPECT_EQ(GetVideoKindCode(info), c.code) << c.structure << " " << c.sub;
  }
}

TEST(DecoderWrapper, OutputKindsThreadsAndAClosedInstance) {
  CMCH265Decoder decoder;
  struct Case {
    std::uint32_t kind;
    std::uint32_t fourcc;  // first character in the low byte
  };
  // Row order matters at the end: kind 7 is accepted but changes nothing, so it reports the NV12
  // that the row for kind 5 has just set. Moved elsewhere, it would report its new neighbour's
  // format.
  const Case cases[] = {{0, MC_FOURCC('B', 'G', 'R', '3')}, {2, MC_FOURCC('Y', 'U', 'Y', '2')},
                        {3, MC_FOURCC('v', '2', '1', '0')}, {6, MC_FOURCC('X', '2', '1', '0')},
                        {5, MC_FOURCC('N', 'V', '1', '2')}, {7, MC_FOURCC('N', 'V', '1', '2')}};  // 7: kept
  for (const Case& c : cases) {
    EXPECT_TRUE(decoder.SetOutputKind(c.kind, false)) << c.kind;
    EXPECT_EQ(decoder.OutputFourCC(), c.fourcc) << c.kind;
  }
  // The decoder takes the machine's worker count but never more than 16; with the flag set, as
  // below, it reports 0 threads.
  EXPECT_EQ(decoder.ThreadCount(), std::min<std::uint32_t>(GetWorkerThreadCount(), 16));
  EXPECT_TRUE(decoder.SetOutputKind(5, true));
  EXPECT_EQ(decoder.ThreadCount(), 0u);
  EXPECT_TRUE(decoder.GetOutputFlag());
  EXPECT_TRUE(decoder.Close());
  const std::uint8_t unit[] = {0, 0, 0, 1, 0x40, 1, 2, 3};
  // The outputs start with values that Decode must overwrite. Left at zero and false, they would
  // pass even if a closed decoder returned without touching them.
  std::uint32_t bytes = 7, consumed = 7;
  bool produced = true;
  std::vector<std::uint8_t> out(64);
  decoder.Decode(unit, sizeof unit, out.data(), static_cast<std::uint32_t>(out.size()), &bytes, &produced, &consumed);
  EXPECT_FALSE(produced);
  EXPECT_EQ(consumed, 0u);
  EXPECT_EQ(bytes, 0u);
}

// Each test gets its own graph holding one source filter. Make, Feed and Record add to it in that
// order: the filter first, then its input, then its output. The graph owns the filters, so the raw
// pointers handed out are valid only while a filter is in the graph.
class FilterTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RegisterBuiltInClasses();
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph_.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(graph_.As(IID_IMediaControl, control_), S_OK);
    // Only the graph holds a reference to the source; source_ is a borrowed pointer that ends with
    // the graph.
    source_ = new TypeSource;
    ASSERT_EQ(graph_->AddFilter(source_, u"source"), S_OK);
  }
  // Streaming stops before anything is released, and both interfaces go before COM is shut down.
  // The null check covers a SetUp that failed before control_ was obtained.
  void TearDown() override {
    if (control_) control_->Stop();
    control_.Reset();
    graph_.Reset();
    CoUninitialize();
  }
  template <class Filter>
  Filter* Make() {
    HRESULT hr = E_FAIL;
    CUnknown* made = Filter::CreateInstance(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    // CreateInstance returns the common base, so the way back to the filter is two downcasts. They
    // hold because `Filter` is the very class that made the object.
    auto* filter = static_cast<Filter*>(static_cast<CBaseFilter*>(made));
    EXPECT_EQ(graph_->AddFilter(filter, u"filter"), S_OK);
    return filter;
  }
  // The source offers `type` and is connected to the filter's input.
  void Feed(CBaseFilter* filter, const MediaType& type, LONG bufferBytes = 64) {
    // The pin answers type and buffer questions from what was offered last, so this must precede
    // the connection. A failed ASSERT here leaves only Feed, not the calling test.
    source_->Pin()->Offer(type, bufferBytes);
    ASSERT_EQ(graph_->ConnectDirect(source_->Pin(), filter->GetPin(0), nullptr), S_OK);
  }
  CRecordingRenderer* Record(CBaseFilter* filter) {
    CRecordingRenderer* r = CRecordingRenderer::Create();
    EXPECT_EQ(graph_->AddFilter(r, u"recorder"), S_OK);
    // Without a reference clock, samples are not held back until their start times.
    r->SetSyncSource(nullptr);
    // Pin 1 is the output. Its type is derived from the input's, so Feed has to run before Record.
    EXPECT_EQ(graph_->ConnectDirect(filter->GetPin(1), r->GetPin(0), nullptr), S_OK);
    return r;
  }

  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMediaControl> control_;
  TypeSource* source_ = nullptr;
};

// Creates both filters as a COM client would, through the class factory, and checks that each
// reports its own class id and two pins with the input first.
TEST_F(FilterTypes, BothFiltersComeFromTheModulesFactoryTable) {
  for (const CLSID& clsid : {CLSID_CMovieDecodeFilter, CLSID_TVRLUTFilter}) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(GetFilterClassObject(clsid, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    std::vector<ComPtr<IPin>> pins;
    filter->EnumPins(&pins);
    ASSERT_EQ(pins.size(), 2u);
    PIN_INFO info;
    pins[0]->QueryPinInfo(&info);
    // QueryPinInfo hands out a counted reference to the filter; keeping it would leave the filter
    // alive after the test.
    if (info.pFilter) info.pFilter->Release();
    EXPECT_EQ(info.achName, u"XForm In");
    CLSID got{};
    filter->GetClassID(&got);
    EXPECT_EQ(got, clsid);
  }
  ComPtr<IBaseFilter> decoder;
  ComPtr<IClassFactory> factory;
  GetFilterClassObject(CLSID_CMovieDecodeFilter, IID_IClassFactory, factory.ReleaseAndGetVoidAddress());
  factory->CreateInstance(nullptr, IID_IBaseFilter, decoder.ReleaseAndGetVoidAddress());
  // Both extra interface ids must lead to the same object: asking back for IBaseFilter has to
  // return the pointer the test started from.
  for (const IID& iid : {MakeGuid("{353B0341-D99E-4D09-9B37-16392CF7CD57}"),
                         MakeGuid("{6B94E01A-AEAA-443A-9ECB-A4935534AC08}")}) {
    ComPtr<IUnknown> self;
    ASSERT_EQ(decoder->QueryInterface(iid, self.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IBaseFilter> again;
    EXPECT_EQ(self->QueryInterface(IID_IBaseFilter, again.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(again.Get(), decoder.Get());
  }
  ComPtr<IMoveiDecodeFilter> custom;
  EXPECT_EQ(decoder->QueryInterface(IID_IMoveiDecodeFilter, custom.ReleaseAndGetVoidAddress()), S_OK);
}

// Follows one H.264 clip through the decoder's negotiation: connecting fills in StreamInfo and
// creates the decode thread, then the output type and the buffer request are checked against the
// picture size.
TEST_F(FilterTypes, DecoderOutputTypeAndBufferFor3840x2160) {
  BasicVideoInfo record = MakeRecord(1, 1, 1);
  record.tag4026Mode = 0;  // drop mode 1
  auto* decoder = Make<CMovieDecodeFilter>();
  Feed(decoder, ParserVideoType(3840, 2160, false, &record));
  EXPECT_EQ(decoder->StreamInfo().outputKind, kFrameNV12);
  EXPECT_EQ(decoder->StreamInfo().codedWidth, 3840u);
  EXPECT_NE(decoder->DecodeThread(), nullptr);

  MediaType out;
  // Position 0 is the only output type. A position past it ends the list, a negative one is an
  // error, and a null output is refused even at a valid position.
  EXPECT_EQ(decoder->GetMediaType(1, &out), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(decoder->GetMediaType(-1, &out), E_INVALIDARG);
  EXPECT_EQ(decoder->GetMediaType(0, nullptr), E_UNEXPECTED);
  ASSERT_EQ(decoder->GetMediaType(0, &out), S_OK);
  EXPECT_EQ(out.subtype, MEDIASUBTYPE_NV12);
  EXPECT_EQ(out.formattype, FORMAT_VideoInfo2);
  EXPECT_EQ(out.Read<std::int32_t>(76), 3840);
  EXPECT_EQ(out.Read<std::int32_t>(24), 3840);  // rcTarget right
  EXPECT_EQ(out.Read<std::uint32_t>(124), 2160u);
  // Byte 72 holds the bitmap header's own size, 40 bytes.
  EXPECT_EQ(out.Read<std::uint32_t>(72), 40u);
  ComPtr<ITVRVideoClipRecord> side;
  // The record has to travel on with the output type, because a LUT filter behind the decoder
  // chooses its conversion from it.
  ASSERT_EQ(out.QuerySideRecord(IID_ITVRVideoClipRecord, side.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(side->VideoInfo().brandKind, 1);
  EXPECT_EQ(decoder->StreamInfo().dropMode, 1u);

  RequestRecorder allocator;
  ALLOCATOR_PROPERTIES request;
  ASSERT_EQ(decoder->DecideBufferSize(&allocator, &request), S_OK);
  EXPECT_EQ(allocator.asked.cBuffers, 1);
  EXPECT_EQ(allocator.asked.cbBuffer, 12'441'632);  // 3840 x 2160 x 3 / 2 + 32
  EXPECT_EQ(decoder->DecideBufferSize(nullptr, &request), E_POINTER);
  // The size of the picture alone: 8,294,400 pixels at one and a half bytes, without the extra 32
  // in the buffer request.
  EXPECT_EQ(decoder->GetDecodeFrameSize(), 12'441'600u);

  // Quality: nothing late is nothing to do.
  Quality q;
  q.Late = 0;
  EXPECT_EQ(decoder->AlterQuality(q), S_FALSE);
}

// Covers the path from the clip record to StreamInfo, where the rules of RefineFrameKind and
// GetVideoKindCode meet. The HEVC clip comes out as NV12 because its record says 8-bit 4:2:0, and
// the second brand as X210 although its record says the same.
TEST_F(FilterTypes, DecoderKindsFollowTheRecord) {
  struct Case {
    bool hevc;
    BasicVideoInfo record;
    std::uint32_t kind;
    std::uint32_t dropMode;
  };
  BasicVideoInfo second = MakeRecord(2, 1, 1);
  second.tag4026Mode = 2;
  second.setting3 = 131;
  BasicVideoInfo hevc8 = MakeRecord(1, 1, 1);
  hevc8.tag4026Mode = 2;
  hevc8.setting3 = 130;
  // The middle record leaves tag4026Mode at its default and expects drop mode 0, so that default
  // cannot be 0, which would give 1.
  const Case cases[] = {
      {true, hevc8, kFrameNV12, 3},
      {false, MakeRecord(1, 1, 1, true), kFrameX210, 0},
      {false, second, kFrameX210, 2},
  };
  for (const Case& c : cases) {
    auto* decoder = Make<CMovieDecodeFilter>();
    Feed(decoder, ParserVideoType(256, 128, c.hevc, &c.record));
    EXPECT_EQ(decoder->StreamInfo().outputKind, c.kind);
    EXPECT_EQ(decoder->StreamInfo().hevc, c.hevc);
    MediaType out;
    // dropMode is read only after the output type was asked for, here as in the 3840x2160 test;
    // keep that order.
    decoder->GetMediaType(0, &out);
    EXPECT_EQ(decoder->StreamInfo().dropMode, c.dropMode);
    // Drop modes other than 1 drop nothing.
    Quality q;
    // Lateness is in units of 100 ns, so this is a tenth of a second.
    q.Late = 1'000'000;
    if (c.dropMode != 1) {
      EXPECT_EQ(decoder->AlterQuality(q), S_FALSE);
    }
    // Removing the decoder also frees the source's only pin, which the next row connects again.
    // The pointer must not be used after this.
    graph_->RemoveFilter(decoder);
  }
}

TEST_F(FilterTypes, LutOutputTypeAndBuffersFor3840x2160) {
  const BasicVideoInfo record = MakeRecord(1, 1, 1);
  auto* lut = Make<TVRLUTFilter>();
  MediaType in = ParserVideoType(3840, 2160, false, &record);
  // The LUT filter takes decoded pictures, while the helper names a compressed subtype.
  in.subtype = MEDIASUBTYPE_NV12;
  Feed(lut, in);
  EXPECT_EQ(lut->Settings().colorCode, 0);
  EXPECT_NE(lut->Converter(), nullptr);
  // 3840 x 2160 x 3 is 24,883,200 bytes, the bare RGB picture; the allocator is asked for 32 more.
  EXPECT_EQ(lut->GetRGBBufferSize(), 3840u * 2160 * 3);
  RequestRecorder allocator;
  ALLOCATOR_PROPERTIES request;
  ASSERT_EQ(lut->DecideBufferSize(&allocator, &request), S_OK);
  EXPECT_EQ(allocator.asked.cbBuffer, 24'883'232);  // 3840 x 2160 x 3 + 32
  // The buffer count comes from a process-wide setting, so the test compares with that and not
  // with a fixed number.
  EXPECT_EQ(allocator.asked.cBuffers, static_cast<LONG>(KRXStatic::GetInstance().VideoBufferCount()));
  MediaType out;
  ASSERT_EQ(lut->GetMediaType(0, &out), S_OK);
  EXPECT_EQ(out.subtype, MEDIASUBTYPE_RGB24);
  // Byte 86 is the bitmap header's bit count: 24 for three bytes a pixel.
  EXPECT_EQ(out.Read<std::uint16_t>(86), 24);
  EXPECT_EQ(out.Read<std::int32_t>(80), 2160);
  EXPECT_EQ(lut->GetMediaType(1, &out), VFW_S_NO_MORE_ITEMS);
}

TEST_F(FilterTypes, LutCheckTransformCases) {
  auto* fresh = Make<TVRLUTFilter>();
  auto* connected = Make<TVRLUTFilter>();
  const BasicVideoInfo record = MakeRecord(1, 1, 1);
  Feed(connected, ParserVideoType(3840, 2160, false, &record));
  ASSERT_NE(connected->Converter(), nullptr);
  struct Case {
    std::int32_t outWidth, outHeight;
    HRESULT withoutConverter, withConverter;
  };
  // The heights must agree apart from their sign, which in a bitmap header only tells the row
  // order. A wider output passes once a converter exists, as 4096 for 3840 does, but a narrower
  // one fails in both filters.
  const Case cases[] = {
      {3840, 2160, S_OK, S_OK},
      {3840, -2160, S_OK, S_OK},
      {3840, 2000, VFW_E_TYPE_NOT_ACCEPTED, VFW_E_TYPE_NOT_ACCEPTED},
      {4096, 2160, VFW_E_TYPE_NOT_ACCEPTED, S_OK},
      {4096, -2160, VFW_E_TYPE_NOT_ACCEPTED, S_OK},
      {4096, 2000, VFW_E_TYPE_NOT_ACCEPTED, VFW_E_TYPE_NOT_ACCEPTED},
      {1920, 2160, VFW_E_TYPE_NOT_ACCEPTED, VFW_E_TYPE_NOT_ACCEPTED},
  };
  const MediaType input = ParserVideoType(3840, 2160, false, nullptr);
  for (const Case& c : cases) {
    const MediaType output = ParserVideoType(c.outWidth, c.outHeight, false, nullptr);
    EXPECT_EQ(fresh->CheckTransform(input, output), c.withoutConverter) << c.outWidth << "x" << c.outHeight;
    EXPECT_EQ(connected->CheckTransform(input, output), c.withConverter) << c.outWidth << "x" << c.outHeight;
  }
  EXPECT_EQ(fresh->CheckTransform(MediaType(), input), S_OK);  // no format block
}

// ConvertersMade makes rebuilding visible: connecting makes the first converter, and only a call
// that really changes the mode adds another.
TEST_F(FilterTypes, SetLutModeRebuildsOnlyOnAChange) {
  // BT.2020 primaries with the BT.709 curve: a LUT exists (code 6).
  const BasicVideoInfo record = MakeRecord(1, 9, 1);
  auto* lut = Make<TVRLUTFilter>();
  Feed(lut, ParserVideoType(64, 32, false, &record));
  EXPECT_EQ(lut->Settings().colorCode, 6);
  EXPECT_TRUE(lut->IsLutAvailable());
  EXPECT_EQ(lut->ConvertersMade(), 1);
  lut->SetLutMode(false);  // already off
  EXPECT_EQ(lut->ConvertersMade(), 1);
  lut->SetLutMode(true);
  EXPECT_TRUE(lut->Settings().lutMode);
  EXPECT_EQ(lut->ConvertersMade(), 2);
  EXPECT_NE(lut->Converter(), nullptr);
  lut->SetLutMode(true);
  EXPECT_EQ(lut->ConvertersMade(), 2);

  // Plain BT.709 video has no LUT: the mode stays off.
  auto* plain = Make<TVRLUTFilter>();
  // Disconnect acts on the one pin it is given, so both ends need a call before the source can
  // feed another filter.
  graph_->Disconnect(source_->Pin());
  graph_->Disconnect(lut->GetPin(0));
  const BasicVideoInfo bt709 = MakeRecord(1, 1, 1);
  Feed(plain, ParserVideoType(64, 32, false, &bt709));
  // A LUT counts as available when the colour code is not 0, and BT.709 primaries with the BT.709
  // curve give exactly 0. The request below is therefore ignored and no second converter is made.
  EXPECT_FALSE(plain->IsLutAvailable());
  plain->SetLutMode(true);
  EXPECT_FALSE(plain->Settings().lutMode);
  EXPECT_EQ(plain->ConvertersMade(), 1);
}

TEST_F(FilterTypes, LutConvertsFramesAndFailsEachFrameWithoutAConverter) {
  // The maker's MP4 and QuickTime brands convert; primaries the
  // converter does not know (2: unspecified) leave it without a converter.
  struct Case {
    const char* name;
    std::int32_t format;
    std::int16_t primaries;
    bool converts;
  };
  for (const Case& c : {Case{"mp4_brand", 1, 1, true}, Case{"quicktime_brand", 0, 1, true},
                        Case{"unknown_primaries", 1, 2, false}}) {
    SCOPED_TRACE(c.name);
    // Each row needs a fresh graph. Calling the pair here stays balanced with the framework's own
    // SetUp before the test body and TearDown after it.
    TearDown();
    SetUp();
    const BasicVideoInfo record = MakeRecord(c.format, c.primaries, 1);
    auto* lut = Make<TVRLUTFilter>();
    const std::size_t pixels = 64 * 32;
    // 64 x 32 is 2048 pixels, so an NV12 frame takes 3072 bytes behind the header. The default of
    // 64 bytes would be too small for Send.
    Feed(lut, ParserVideoType(64, 32, false, &record), static_cast<LONG>(kFrameDataHeaderSize + pixels * 3 / 2));
    EXPECT_EQ(lut->Settings().colorCode, c.converts ? 0 : -1);
    EXPECT_EQ(lut->IsLutAvailable(), !c.converts);  // -1 is not 0
    EXPECT_EQ(lut->Converter() != nullptr, c.converts);
    CallbackCounter counter;
    // Set before the graph runs, so that no early failure is missed.
    lut->SetNotifyCallback(&CallbackCounter::Record, counter.Context());
    CRecordingRenderer* recorder = Record(lut);
    ASSERT_TRUE(SUCCEEDED(control_->Run()));
    // Video white: Y 235, Cb = Cr = 128.
    std::vector<std::uint8_t> white(pixels, 235);
    // The first 2048 bytes stay luma; growing to 3072 adds 1024 chroma bytes of 128.
    white.resize(pixels * 3 / 2, 128);
    // Delivery succeeds even in the row without a converter: a failed conversion is reported
    // through the callback, not to the sender.
    ASSERT_EQ(source_->Pin()->Send(7, white, 1000), S_OK);
    ASSERT_EQ(source_->Pin()->Send(8, white, 2000), S_OK);
    // A frame that stops short is refused, never read past its end.
    ASSERT_EQ(source_->Pin()->Send(9, std::vector<std::uint8_t>(100, 16), 3000), S_OK);
    if (c.converts) {
      ASSERT_TRUE(recorder->WaitForSamples(2, 5s));
      // Conversion is not finished when Send returns, so both the samples and the failure count
      // have to be waited for.
      ASSERT_TRUE(WaitFor([&] { return counter.failures.load() == 1; }));
      const auto samples = recorder->Samples();
      ASSERT_EQ(samples.size(), 2u);
      // The frame number and start time must survive the conversion, since they tie the RGB
      // picture to its source frame.
      EXPECT_EQ(FrameDataHeader::ReadFrom(samples[1].bytes.data()).frame, 8u);
      EXPECT_EQ(samples[1].start, 2000);
      ASSERT_EQ(samples[1].bytes.size(), kFrameDataHeaderSize + pixels * 3);
      // Limited-range white scales to (235 - 16) x 255 / 219 = 255; 254 leaves room for rounding.
      for (std::size_t i = kFrameDataHeaderSize; i < samples[1].bytes.size(); ++i) ASSERT_GE(samples[1].bytes[i], 254) << i;
      std::vector<std::uint8_t> rgb(lut->GetRGBBufferSize());
      // This call takes the bare picture without the frame header. It returns false here although
      // the picture is written, so false must not be read as failure.
      EXPECT_FALSE(lut->ConvertToRGBBufer(white.data(), white.size(), &rgb));
      EXPECT_GE(rgb[0], 254);
    } else {
      // Without a converter each of the three frames, the short one included, reports one failure
      // and nothing reaches the renderer.
      ASSERT_TRUE(WaitFor([&] { return counter.failures.load() == 3; }));
      EXPECT_TRUE(recorder->Samples().empty());
    }
  }
}

TEST_F(FilterTypes, AFamineMessageRemovesLateSamplesButTheNewest) {
  const BasicVideoInfo record = MakeRecord(1, 1, 1);
  auto* lut = Make<TVRLUTFilter>();
  Feed(lut, ParserVideoType(64, 32, false, &record));
  CLUTApplyThread* thread = lut->ApplyThread();
  ASSERT_NE(thread, nullptr);
  std::atomic<int> ended{0};
  // Holding the queue's lock keeps the worker from taking what is pushed.
  CUAutoLock hold(&thread->Queue().Lock());
  // The start times are 0, 100, 200 and 300. Each unit counts its end in `ended`, which shows
  // whether the queue releases what it removes.
  for (int i = 0; i < 4; ++i) thread->Queue().Push(Unit(static_cast<std::uint8_t>(i), 100 * i, false, &ended));
  Quality flood;
  flood.Type = Flood;
  flood.Late = 1'000'000;
  EXPECT_EQ(lut->AlterQuality(flood), S_FALSE);
  // A flood message asks for fewer samples for another reason than lateness, so nothing is dropped
  // even with a large Late value.
  EXPECT_EQ(thread->Queue().Count(), 4u);
  Quality famine;
  famine.Late = 1000;
  // All four samples start before 1000 and count as late, yet the one at 300 stays because it is
  // the newest: one left, three ended.
  famine.TimeStamp = 1000;
  EXPECT_EQ(lut->AlterQuality(famine), S_FALSE);  // and on upstream
  EXPECT_EQ(thread->Queue().Count(), 1u);
  EXPECT_EQ(ended.load(), 3);
  thread->Queue().PushEndOfStream();
  // The queue now holds the sample at 300, the end marker and this unit. It has no counter, so it
  // can never add to `ended`.
  thread->Queue().Push(Unit(9, 0));
  famine.Late = 0;
  EXPECT_EQ(lut->AlterQuality(famine), S_FALSE);
  // The sample at 300 is no longer the newest and can be dropped. Unit 9 starts at 0 and is just
  // as late, but it lies behind the marker, so two entries remain.
  thread->RemoveLateSample(1'000'000);  // the late sample goes, the marker stops the walk
  EXPECT_EQ(thread->Queue().Count(), 2u);
  EXPECT_EQ(ended.load(), 4);
}

}  // namespace
