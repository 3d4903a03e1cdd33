// The wrappers over a scripted library: stream opening and its requests,
// the decode and flush loops, the frame layouts, and the buffer checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/moviekit/FBCMovieKitMovieDecoder.h"
#include "app/moviekit/tests/decode/FakeMcDec.h"

namespace {

// The scripted library keeps its script and log in shared state, and the entry points are shared
// as well. Each test therefore starts from a reset and ends by taking its functions out again.
class DecoderWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    fakemcdec::Reset();
    MCDecoderSetEntryPoints(fakemcdec::CreateAvc, fakemcdec::CreateHevc);
  }
  void TearDown() override { MCDecoderSetEntryPoints(nullptr, nullptr); }

  struct Result {
    std::uint32_t size = 0;
    bool ready = false;
    bool error = false;
    std::uint32_t consumed = 0;
    int tag = 0;  // the Y byte: which feed made the picture
  };
  // A null input becomes a null pointer with length 0, which asks the decoder to flush. The tag is
  // read only for a finished picture, because the buffer may otherwise still hold the one before.
  Result Step(IFBCMovieDecoder& decoder, const std::vector<std::uint8_t>* input, std::vector<std::uint8_t>& out) {
    Result r;
    decoder.Decode(input ? input->data() : nullptr, input ? static_cast<std::uint32_t>(input->size()) : 0, out.data(),
                   static_cast<std::uint32_t>(out.size()), &r.size, &r.ready, &r.error, &r.consumed);
    if (r.ready) r.tag = out[0];
    return r;
  }
};

// Each pair is the value sent and then the number of the request.
std::vector<std::pair<std::int64_t, std::uint32_t>> SettingsSent() {
  std::vector<std::pair<std::int64_t, std::uint32_t>> sent;
  for (const auto& request : fakemcdec::TheLog().requests) sent.push_back(request);
  return sent;
}

TEST_F(DecoderWrapper, OpeningSendsTheSettingsInOrder) {
  // The thread count depends on the machine, so the expected rows take it from the same function
  // as the decoder.
  const std::uint32_t threads = CMCDecoderBase::ThreadCountFor(false, GetWorkerThreadCount());
  struct Case {
    bool hevc;
    // Values are compared at 64 bits, so -1 and 0xFFFFFFFF are two different settings.
    std::vector<std::pair<std::int64_t, std::uint32_t>> expected;
  } cases[] = {
      {false,
       {{0, 0x10000}, {16, 0x10002}, {0, 0x10001}, {1, 0x101B7}, {1, 0x10085}, {threads, 0x101B5}, {0, 0x1008A}}},
      {true,
       {{2, 0x200001}, {0, 0x10000}, {16, 0x10002}, {0, 0x10001}, {0, 0x10084}, {-1, 0x101B7}, {0, 0x10081},
        {1, 0x10085}, {threads, 0x101B5}, {0, 0x1008A}, {-1, 0x10302}, {0, 0x1008F}, {10, 0x10089}}},
  };
  for (const Case& c : cases) {
    // Each decoder gets a fresh log; entry 0 of the callbacks below and the count of releases
    // belong to it alone.
    fakemcdec::Reset();
    CUSharedPtr<CMCDecoderBase> decoder;
    if (c.hevc) decoder = CUSharedPtr<CMCDecoderBase>(new CMCH265Decoder());
    else decoder = CUSharedPtr<CMCDecoderBase>(new CMCH264Decoder());
    MovieDecoderInitParam param;
    param.fourcc = kFourccX210;
    ASSERT_TRUE(decoder->Initialize(param));
    EXPECT_EQ(SettingsSent(), c.expected) << c.hevc;
    EXPECT_EQ(decoder->GetOutputFourcc(), kFourccX210);
    // The context record holds the wrapper; the HEVC second record two
    // callback entries.
    ASSERT_EQ(fakemcdec::TheLog().callbacks.size(), 1u);
    void* context = nullptr;
    // The record is raw bytes to the test, so the pointer at its start is copied out and not read
    // through a cast.
    std::memcpy(&context, fakemcdec::TheLog().callbacks[0], sizeof context);
    EXPECT_EQ(context, static_cast<void*>(decoder.Get()));
    if (c.hevc) {
      const auto* second = static_cast<const unsigned char*>(fakemcdec::TheLog().callbacks2[0]);
      void* a = nullptr;
      void* b = nullptr;
      // The entries at byte 40 and byte 64 are 8-byte pointers and must both hold the same
      // function.
      std::memcpy(&a, second + 40, 8);
      std::memcpy(&b, second + 64, 8);
      EXPECT_NE(a, nullptr);
      EXPECT_EQ(a, b);
    } else {
      EXPECT_EQ(fakemcdec::TheLog().callbacks2[0], nullptr);
    }
    EXPECT_TRUE(decoder->Close());
    EXPECT_EQ(fakemcdec::TheLog().released, 1);
    EXPECT_FALSE(decoder->IsStreamOpen());
  }
}

TEST_F(DecoderWrapper, AFailingSettingStopsTheRowButKeepsTheStream) {
  // The script is set before the decoder opens, as the settings are sent during InitDecoder.
  fakemcdec::TheScript().failRequest = 0x10085;
  CMCH264Decoder* raw = new CMCH264Decoder();
  CUSharedPtr<CMCDecoderBase> decoder(raw);
  // The result is false although the stream stays open and the FourCC is taken over, so a caller
  // cannot conclude from false that there is nothing to close.
  EXPECT_FALSE(decoder->InitDecoder(kFourccYUY2, true));
  EXPECT_TRUE(decoder->IsStreamOpen());
  EXPECT_EQ(decoder->GetOutputFourcc(), kFourccYUY2);
  // The refused request is the last in the log: the thread count and the setting after it were not
  // sent.
  EXPECT_EQ(fakemcdec::TheLog().requests.back().second, 0x10085u);
  // Without an entry point nothing opens and decoding takes nothing.
  MCDecoderSetEntryPoints(nullptr, nullptr);
  CMCH265Decoder closed;
  EXPECT_FALSE(closed.InitDecoder(kFourccNV12, false));
  std::vector<std::uint8_t> in(10, 1), out(1000);
  // The outputs start with values that Decode must overwrite; left untouched they would fail the
  // checks.
  std::uint32_t size = 9, consumed = 9;
  bool ready = true, error = true;
  closed.Decode(in.data(), 10, out.data(), 1000, &size, &ready, &error, &consumed);
  EXPECT_EQ(consumed, 0u);
  EXPECT_FALSE(ready);
  EXPECT_FALSE(error);
  // Closing a decoder that never opened counts as success.
  EXPECT_TRUE(closed.Close());
}

TEST_F(DecoderWrapper, ThreadCountsAndKinds) {
  // The worker count is capped at 16: 32 gives 16, while 6 stays 6. With the flag set the result
  // is 0 whatever the count.
  EXPECT_EQ(CMCDecoderBase::ThreadCountFor(false, 32), 16u);
  EXPECT_EQ(CMCDecoderBase::ThreadCountFor(false, 6), 6u);
  EXPECT_EQ(CMCDecoderBase::ThreadCountFor(true, 32), 0u);
  struct Kind {
    std::uint32_t kind;
    std::uint32_t fourcc;
  } kinds[] = {{0, kFourccBGR3}, {2, kFourccYUY2}, {3, kFourccV210}, {5, kFourccNV12}, {6, kFourccX210},
               {1, kFourccX210}, {4, kFourccX210}, {7, kFourccX210}};
  CMCH264Decoder decoder;
  ASSERT_TRUE(decoder.InitDecoder(kFourccX210, false));
  for (const Kind& k : kinds) {
    // Kinds without a FourCC keep the previous one (X210 from the row above).
    if (k.fourcc == kFourccX210) { ASSERT_TRUE(decoder.InitDecoder(kFourccX210, false)); }
    EXPECT_TRUE(decoder.InitDecoderForKind(k.kind, false));
    EXPECT_EQ(decoder.GetOutputFourcc(), k.fourcc) << k.kind;
  }
  // An open stream is closed before a new one is made.
  EXPECT_EQ(fakemcdec::TheLog().released, fakemcdec::TheLog().created - 1);
}

TEST_F(DecoderWrapper, FrameLayouts) {
  struct Layout {
    std::uint32_t fourcc, w, h, stride;
    std::uint64_t size;
  } layouts[] = {
      {kFourccNV12, 1920, 1080, 1920, 1920ull * 1080 * 3 / 2},
      {kFourccX210, 1920, 1080, 3840, 4ull * 1920 * 1080},
      {kFourccYUY2, 1920, 1080, 3840, 2ull * 1920 * 1080},
      {kFourccV210, 1920, 1080, 5120, 5120ull * 1080},
      {kFourccV210, 1280, 720, 3456, 3456ull * 720},
      {kFourccBGR3, 640, 480, 1920, 3ull * 640 * 480},
      {MakeFourcc('I', '4', '2', '0'), 640, 480, 0, 0},
  };
  for (const Layout& l : layouts) {
    // Starts at 1 so that the unknown format in the last row has to set the stride to 0 itself.
    std::uint32_t stride = 1;
    EXPECT_EQ(CMCDecoderBase::CalcFrameSize(l.fourcc, l.w, l.h, &stride), l.size) << l.fourcc;
    EXPECT_EQ(stride, l.stride) << l.fourcc;
  }
  // The planes are only placed, never written; the buffer holds the largest.
  std::vector<std::uint8_t> frame(4000);
  std::uint8_t* const base = frame.data();
  mc_frame_desc desc;
  // X210 has 2 bytes a sample and full-height chroma: 200 * 10 = 2000 bytes of luma, then two
  // planes of 100 * 10 = 1000.
  ASSERT_TRUE(CMCDecoderBase::SetupFramePlanes(&desc, base, kFourccX210, 100, 10));
  EXPECT_EQ(desc.plane[1], base + 2000);
  EXPECT_EQ(desc.plane[2], base + 3000);
  EXPECT_EQ(desc.stride[0], 200u);
  EXPECT_EQ(desc.stride[1], 100u);
  EXPECT_EQ(desc.stride[2], 100u);
  // The same descriptor is used again, so the third plane, set by the call before, has to be
  // cleared for NV12.
  ASSERT_TRUE(CMCDecoderBase::SetupFramePlanes(&desc, base, kFourccNV12, 100, 10));
  EXPECT_EQ(desc.plane[1], base + 1000);
  EXPECT_EQ(desc.stride[1], 100u);
  EXPECT_EQ(desc.plane[2], nullptr);
  EXPECT_FALSE(CMCDecoderBase::SetupFramePlanes(&desc, base, MakeFourcc('I', '4', '2', '0'), 100, 10));
}

TEST_F(DecoderWrapper, DelayedPicturesAndTheFlush) {
  // The library holds two pictures back: feeds 1 and 2 give nothing, and feed 3 gives picture 1.
  fakemcdec::TheScript().delay = 2;
  CMCH264Decoder decoder;
  MovieDecoderInitParam param;
  param.fourcc = kFourccNV12;
  ASSERT_TRUE(decoder.Initialize(param));
  std::vector<std::uint8_t> in(50, 7);
  std::vector<std::uint8_t> out(16 * 8 * 3 / 2);
  std::vector<int> tags;
  // An empty input returns at once.
  const int feedsBefore = fakemcdec::TheLog().feeds;
  Result r;
  // The pointer is not null here, so a length of 0 does not start a flush and the library is not
  // called.
  decoder.Decode(in.data(), 0, out.data(), static_cast<std::uint32_t>(out.size()), &r.size, &r.ready, &r.error,
                 &r.consumed);
  EXPECT_FALSE(r.ready);
  EXPECT_EQ(r.consumed, 0u);
  EXPECT_EQ(fakemcdec::TheLog().feeds, feedsBefore);
  for (int i = 0; i < 4; ++i) {
    r = Step(decoder, &in, out);
    EXPECT_EQ(r.consumed, 50u);
    EXPECT_EQ(r.ready, i >= 2) << i;
    if (r.ready) {
      EXPECT_EQ(r.size, out.size());
      tags.push_back(r.tag);
    }
  }
  // The flush gives one held picture per call, consuming nothing.
  for (;;) {
    r = Step(decoder, nullptr, out);
    EXPECT_EQ(r.consumed, 0u);
    // The first call without a picture ends the flush; by then pictures 3 and 4 have come out.
    if (!r.ready) break;
    tags.push_back(r.tag);
  }
  EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(DecoderWrapper, BufferChecksErrorsAndPartialFeeds) {
  // The numbers count the library's pictures: the second carries the error bit and the third is
  // too large for the buffer.
  fakemcdec::TheScript().errorOn = {2};
  fakemcdec::TheScript().largeOn = {3};
  CMCH264Decoder decoder;
  ASSERT_TRUE(decoder.InitDecoder(kFourccNV12, false));
  std::vector<std::uint8_t> in(20, 1);
  std::vector<std::uint8_t> exact(16 * 8 * 3 / 2);
  std::vector<std::uint8_t> short1(exact.size() - 1);
  // The picture that did not fit is lost and not kept for a larger buffer: the next call gives tag
  // 2.
  Result r = Step(decoder, &in, short1);  // one byte too small: nothing, reported
  EXPECT_FALSE(r.ready);
  EXPECT_TRUE(r.error);
  r = Step(decoder, &in, exact);  // the error bit reaches the caller with the picture
  EXPECT_TRUE(r.ready);
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.tag, 2);
  r = Step(decoder, &in, exact);  // twice the size: dropped, reported
  EXPECT_FALSE(r.ready);
  EXPECT_TRUE(r.error);
  r = Step(decoder, &in, exact);
  EXPECT_TRUE(r.ready);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.tag, 4);

  // A library that takes part of the bytes is fed the rest in the same call
  // until a picture comes out.
  fakemcdec::TheScript().takeAtMost = 8;
  fakemcdec::TheScript().delay = 2;
  CMCH265Decoder partial;
  ASSERT_TRUE(partial.InitDecoder(kFourccNV12, false));
  r = Step(partial, &in, exact);  // 8 + 8 + 4, the third feed releases the first picture
  EXPECT_EQ(r.consumed, 20u);
  EXPECT_TRUE(r.ready);
  EXPECT_EQ(r.tag, 1);
  r = Step(partial, &in, exact);  // the fourth feed releases the second
  // The call stops at the first picture, after 8 of the 20 bytes. The caller has to go by the
  // consumed count and feed the other 12 again.
  EXPECT_EQ(r.consumed, 8u);
  EXPECT_TRUE(r.ready);
  // A library that takes nothing: the call ends with nothing consumed.
  fakemcdec::TheScript().consumeNothing = true;
  // Bytes are left over but nothing moves forward, so the loop has to end on that or it would
  // never return.
  r = Step(partial, &in, exact);
  EXPECT_EQ(r.consumed, 0u);
}

TEST_F(DecoderWrapper, DecodeAllCallsBackForEveryPicture) {
  fakemcdec::TheScript().takeAtMost = 5;
  CMCH264Decoder decoder;
  ASSERT_TRUE(decoder.InitDecoder(kFourccNV12, false));
  std::vector<std::uint8_t> in(23, 1);
  std::vector<std::uint8_t> out(16 * 8 * 3 / 2);
  std::vector<int> tags;
  // The lambda captures nothing and gets the list through the user pointer.
  auto callback = [](const MCPictureRecord* record, std::uint8_t* buffer, std::uint32_t size, bool, void* user) {
    EXPECT_EQ(record->field0, -1);
    EXPECT_EQ(size, 192u);
    static_cast<std::vector<int>*>(user)->push_back(buffer[0]);
  };
  // Unlike Decode, this goes on after a picture until all 23 bytes are taken, reusing the one
  // output buffer, so the callback has to read a picture before it returns.
  decoder.DecodeAll(in.data(), 23, out.data(), 192, callback, &tags);
  EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4, 5}));  // 5 + 5 + 5 + 5 + 3 bytes
  fakemcdec::TheScript().delay = 3;
  decoder.DecodeAll(in.data(), 5, out.data(), 192, callback, &tags);
  decoder.DecodeAll(in.data(), 5, out.data(), 192, callback, &tags);
  EXPECT_EQ(tags.size(), 5u);
  // Feeds 6 and 7 were held back by the delay of 3. The null input flushes both in this one call.
  decoder.DecodeAll(nullptr, 0, out.data(), 192, callback, &tags);
  EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(DecoderWrapper, StreamFlagNeedsAStream) {
  CMCH264Decoder decoder;
  // No stream was opened, so the answer has to be false without asking the library.
  EXPECT_FALSE(decoder.QueryStreamFlag());
}

}  // namespace
