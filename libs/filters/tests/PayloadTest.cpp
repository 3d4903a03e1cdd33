// Raw frame payloads: the header's fields and forms, the release of their
// SDK buffers, and the video buffer count.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/moviekit/KrxSdkFunc.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "libs/filters/CDeliverThread.h"
#include "libs/filters/KRXStatic.h"
#include "libs/filters/RawFramePayload.h"
#include "libs/filters/tests/TestSamples.h"
#include "platform/dynlib/DynamicLibrary.h"

using namespace tvrflts;
using namespace tvrflts::testing;

namespace {

// Starts at the highest address, so the byte at the lowest one ends up least significant: E9 03
// with a width of 2 gives 0x03E9, which is 1001. Widths up to 8 fit the result.
std::uint64_t LoadLE(const std::vector<BYTE>& bytes, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | bytes[at + i];
  return v;
}

TEST(RawPayload, HeaderFieldsSitAtTheirOffsetsLittleEndian) {
  RawFrameHeader h;
  // Every byte of the value differs, so a wrong byte order or offset cannot pass by chance.
  h.payloadSize = 0x0102030405060708;
  h.frameIndex = 0x1112131415161718;
  h.frameDuration = 1001;
  h.timeScale = 30000;
  h.frameCount = 0xA1B2C3D4;
  h.metadataSize = 44;
  h.dataSize = 0x00FEDCBA;
  h.outputWidth = 7680;
  h.outputHeight = 3840;
  // Filled with a non-zero byte so that the fields expected as 0, at 16 or 80 for instance, prove
  // that the writer sets them and does not rely on a cleared buffer.
  std::vector<BYTE> bytes(kRawFrameHeaderSize, 0xEE);
  WriteRawFrameHeader(h, bytes.data());
  struct Field {
    std::size_t at;
    int width;
    std::uint64_t value;
  };
  const Field fields[] = {{0, 8, 0},     {8, 8, h.payloadSize},  {16, 8, 0},   {56, 8, 0},
                          {64, 8, h.frameIndex}, {72, 4, 1001}, {76, 4, 30000}, {80, 4, 0},
                          {84, 4, h.frameCount}, {88, 4, 44},   {92, 4, h.dataSize}, {96, 4, 7680},
                          {100, 4, 3840}};
  for (const Field& f : fields) EXPECT_EQ(LoadLE(bytes, f.at, f.width), f.value) << "offset " << f.at;

  RawFrameHeader back;
  ASSERT_TRUE(ReadRawFrameHeader(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back.frameIndex, h.frameIndex);
  EXPECT_EQ(back.outputHeight, 3840u);
  // One byte less than the header is refused, so the length has to be the real size of the buffer.
  EXPECT_FALSE(ReadRawFrameHeader(bytes.data(), kRawFrameHeaderSize - 1, back));
}

TEST(RawPayload, ReferenceFormIs112PlusMetadataAndItsPointerIsCheckedAgainstTheLength) {
  const std::vector<BYTE> metadata(40, 0x5A);
  int anchor = 0;
  RawFrameHeader h;
  h.metadataSize = 40;
  std::vector<BYTE> out(200, 0);
  // The metadata begins at 104, right after the last header field, and the 8-byte pointer follows
  // it: 104 + 40 + 8 = 152. The copied form has the frame data in place of the pointer, hence 104
  // + 40 + 1000 = 1144.
  const std::size_t written = WriteReferencePayload(out.data(), out.size(), h, metadata.data(), &anchor);
  EXPECT_EQ(written, 152u);
  EXPECT_EQ(ReferencePayloadSize(40), 152u);
  EXPECT_EQ(CopiedPayloadSize(40, 1000), 1144u);
  // h.payloadSize was not set by the test; the writer puts the total in itself.
  EXPECT_EQ(LoadLE(out, 8, 8), 152u);  // the payload size field
  EXPECT_EQ(std::memcmp(out.data() + 104, metadata.data(), 40), 0);
  void* pointer = nullptr;
  ASSERT_TRUE(ReadReferencePointer(out.data(), written, &pointer));
  EXPECT_EQ(pointer, &anchor);
  // A length of 151 against a stored size of 152 is refused, so a truncated sample yields no
  // pointer.
  EXPECT_FALSE(ReadReferencePointer(out.data(), written - 1, &pointer));
  // A metadata size that runs past the sample is refused.
  out[88] = 0xFF;
  EXPECT_FALSE(ReadReferencePointer(out.data(), written, &pointer));
  // A buffer one byte too small, and a null metadata pointer with a metadata size of 40, both
  // return 0. With a size of 0 the null pointer is accepted, as the SDK buffer test uses it.
  EXPECT_EQ(WriteReferencePayload(out.data(), 151, h, metadata.data(), &anchor), 0u);
  EXPECT_EQ(WriteReferencePayload(out.data(), out.size(), h, nullptr, &anchor), 0u);
}

// A table whose release entry only counts.
std::atomic<int> g_releases{0};
KrxError CountRelease(void*, std::uint32_t) {
  ++g_releases;
  return 0;
}

TEST(KRXStaticTest, NullPointersAndShortPayloadsReachNoSdkCall) {
  // The constructor takes a function that supplies the memory size, so the result does not depend
  // on the machine.
  KRXStatic krx([] { return std::uint64_t{16} << 30; });
  KrxSdkFunc table;
  table.KrxDeallocate = &CountRelease;
  krx.SetSdkTable(table);
  // The counter is global and has to start from 0 in each test that reads it.
  g_releases = 0;

  krx.deallocateKrxMediaSample(nullptr);
  std::vector<BYTE> payload(ReferencePayloadSize(3), 0);
  RawFrameHeader h;
  h.metadataSize = 3;
  const BYTE meta[3] = {1, 2, 3};
  // A well-formed payload except for its null pointer, so the pointer alone is the reason that no
  // release follows.
  WriteReferencePayload(payload.data(), payload.size(), h, meta, nullptr);
  ComPtr<IMediaSample> nullBuffer;
  nullBuffer.Attach(CountedSample::Make(payload));
  krx.deallocateKrxMediaSample(nullBuffer.Get());
  ComPtr<IMediaSample> tooShort;
  tooShort.Attach(CountedSample::Make(std::vector<BYTE>(payload.begin(), payload.end() - 1)));
  krx.deallocateKrxMediaSample(tooShort.Get());
  EXPECT_EQ(g_releases.load(), 0);

  int anchor = 0;
  // The same payload with a real address is the counter-check: it shows that the zero above comes
  // from the rejected inputs and not from a table that is never called.
  WriteReferencePayload(payload.data(), payload.size(), h, meta, &anchor);
  ComPtr<IMediaSample> held;
  held.Attach(CountedSample::Make(payload));
  krx.deallocateKrxMediaSample(held.Get());
  EXPECT_EQ(g_releases.load(), 1);
  EXPECT_EQ(krx.MemoryKind(), 1u);
}

TEST(KRXStaticTest, ReleasesARealSdkBufferOnce) {
  // The folder has to be set before LoadSdk, which looks for the library there.
  VRSetOutsideLibraryFolder(HLX_BIN_DIR);
  KrxSdkFunc sdk;
  ASSERT_TRUE(KrxSdkFunc::LoadSdk(sdk));
  hlx::dynlib::Library blocks;
  ASSERT_TRUE(blocks.Open(std::string(HLX_BIN_DIR) + "/libcudart64_110.so"));
  auto live = blocks.Function<std::size_t (*)()>("KrxBlockCount");
  ASSERT_NE(live, nullptr);

  KRXStatic krx([] { return std::uint64_t{8} << 30; });
  krx.SetSdkTable(sdk);
  // Compared as a difference, so blocks that already exist do not disturb the test.
  const std::size_t before = live();
  void* block = nullptr;
  ASSERT_EQ(sdk.KrxAllocate(&block, 1 << 16, kKrxMemoryKindHost), 0);
  EXPECT_EQ(live(), before + 1);
  std::vector<BYTE> payload(ReferencePayloadSize(0));
  // The payload carries just the block's address; the block itself stays in SDK memory until
  // deallocateKrxMediaSample reads the address back and releases it.
  WriteReferencePayload(payload.data(), payload.size(), RawFrameHeader{}, nullptr, block);
  ComPtr<IMediaSample> sample;
  sample.Attach(CountedSample::Make(payload));
  krx.deallocateKrxMediaSample(sample.Get());
  EXPECT_EQ(live(), before);
  // The SDK stays loaded for the rest of the process (its block table
  // outlives every block).
}

// The boundary belongs to the lower side: exactly 8 GiB gives 3 buffers and one byte more gives 4.
// A size of 0 also gives 3.
TEST(KRXStaticTest, BufferCountFollowsThePhysicalMemory) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  struct Row {
    std::uint64_t bytes;
    std::uint32_t buffers;
  };
  const Row rows[] = {{0, 3}, {4 * kGiB, 3}, {8 * kGiB, 3}, {8 * kGiB + 1, 4}, {9 * kGiB, 4}, {64 * kGiB, 4}};
  for (const Row& r : rows) {
    EXPECT_EQ(KRXStatic::BufferCountForMemory(r.bytes), r.buffers) << r.bytes;
    KRXStatic krx([&] { return r.bytes; });
    EXPECT_EQ(krx.VideoBufferCount(), r.buffers);
  }
  // The shared instance uses the memory of the machine that runs the test, so either count is
  // valid.
  const std::uint32_t count = KRXStatic::GetInstance().VideoBufferCount();
  EXPECT_TRUE(count == 3 || count == 4);
  EXPECT_EQ(&KRXStatic::GetInstance(), &KRXStatic::GetInstance());
}

}  // namespace

namespace {

TEST(FilterImageObject, WrapsSamplePixelsAndReleasesOnlyItself) {
  std::vector<BYTE> pixels(64 * 2 * 3, 0x42);
  // Created with new because its lifetime ends through Release. The pixels are only borrowed: the
  // vector has to outlive the image, and the null allocator goes with memory that the image does
  // not own.
  auto* image = new TVRImageObject(0, 64, 2, 64 * 3, pixels.size(), eStereoscopicImage_Single, pixels.data());
  EXPECT_EQ(image->GetBuffer(), pixels.data());
  EXPECT_EQ(image->GetSize(), pixels.size());
  EXPECT_EQ(image->GetAllocator(), nullptr);
  EXPECT_EQ(image->width, 64u);
  EXPECT_EQ(image->stride, 192u);
  image->Release();  // the vector still owns its bytes (the sanitizer builds see a wrong free)
  EXPECT_EQ(pixels[0], 0x42);
}

}  // namespace
