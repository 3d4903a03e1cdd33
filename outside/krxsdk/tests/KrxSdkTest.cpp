// The raw-movie SDK stand-in loaded from the program folder as the program
// loads it: header packs and image items, decompression and development
// against a demosaic computed here, reductions, the click white balance,
// colour and transfer, and the refusals of bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "outside/krxsdk/KrxFormat.h"
#include "outside/krxsdk/KrxFrameWriter.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One item handed to createPack, laid out as the library reads it across the plain function
// boundary. The two padding words spell out the gaps a 64-bit compiler would leave, so the pointer
// sits at offset 8 and an entry takes 24 bytes. The initialisers below are positional, so the
// order of the fields matters.
struct Entry {
  std::int32_t kind;
  std::uint32_t padding0 = 0;
  const void* data;
  std::uint32_t length;
  std::uint32_t padding1 = 0;
};

using CreatePack = krx::Error (*)(const void*, std::uint32_t, void*, std::uint32_t, std::uint32_t*);
using FormatId = krx::Error (*)(const void*, std::uint32_t, std::uint32_t*);
using ImageInfo = krx::Error (*)(std::uint32_t, const void*, std::uint32_t, std::uint32_t, std::int32_t*);
using OutSize = krx::Error (*)(const void*, std::uint32_t*, std::uint32_t*, const void*, std::uint32_t);
using CreateProcess = krx::Error (*)(void**, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                     std::uint32_t);
using ReleaseProcess = krx::Error (*)(void*);
using Allocate = krx::Error (*)(void**, std::uint32_t, std::uint32_t);
using Deallocate = krx::Error (*)(void*, std::uint32_t);
using GetImage = krx::Error (*)(void*, void*, std::uint32_t, std::uint32_t*, std::uint32_t, std::uint32_t,
                                std::uint32_t, std::uint32_t, const void*, std::uint32_t, const void*, const void*,
                                const void*, std::uint32_t);
using WBGain = krx::Error (*)(void*, void*);
using Simple = krx::Error (*)();

// Both sides divide by 8, so a reduction by 4 still gives whole 2 x 2 colour cells: 16 x 12
// samples. A size without that property would change what the reduction test measures.
constexpr std::uint32_t kWidth = 64, kHeight = 48;
// The range between the levels is 61184, so a sample of 30848 stands for 0.5. Black above 0 and
// white below 65535 leave room on both sides for samples that must be clamped.
constexpr std::uint16_t kBlack = 256, kWhite = 61440;

// Writes the high byte first, as the boxes need: a width of 64 becomes 00 40. The frame header and
// its row lengths go the other way, low byte first, so the two kinds of writer must not be
// swapped.
void PutBe16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}
void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
  // The shift runs 24, 16, 8, 0, so the top byte lands at the lowest address. The caller must have
  // sized the buffer to at least four bytes past the offset.
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

// A QRAW sample entry of the size, with a levels box when asked.
Bytes SampleEntry(std::uint32_t width, std::uint32_t height, bool levels) {
  // The fixed part is 90 bytes and child boxes start right after it. Tests that damage the first
  // child therefore write at offset 90.
  Bytes entry(90, 0);
  std::memcpy(entry.data() + 4, "QRAW", 4);
  PutBe16(entry, 32, width);
  PutBe16(entry, 34, height);
  if (levels) {
    const Bytes box = krx::LevelsBox(kBlack, kWhite, 16);
    entry.insert(entry.end(), box.begin(), box.end());
  }
  // The size goes in last because it must cover the levels box appended above. Whoever appends
  // another box afterwards has to write this word again, as the speed tests do.
  PutBe32(entry, 0, std::uint32_t(entry.size()));
  return entry;
}

// The smallest metadata box used here: a size of 16, its type, and eight zero bytes. The size word
// must agree with the byte count, because createPack refuses a box that claims more than it was
// given.
Bytes MetadataBox() {
  Bytes box(16, 0);
  PutBe32(box, 0, 16);
  std::memcpy(box.data() + 4, "KMTA", 4);
  return box;
}

// A linear scene: smooth ramps in every channel and a gray patch.
std::vector<std::uint16_t> Scene(std::uint32_t width, std::uint32_t height, float redCast = 1.0f) {
  std::vector<std::uint16_t> rgb(std::size_t(width) * height * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // The float factor comes first in each product, so the divisions are done in float; integer
      // x / width would be 0 everywhere. Red runs from 0.15 to just under 0.85, green from 0.2 to
      // under 0.8, and blue falls from 0.8 towards 0.3.
      float r = 0.15f + 0.7f * x / width, g = 0.2f + 0.6f * y / height, b = 0.8f - 0.5f * (x + y) / (width + height);
      // The patch covers columns 8 to 55 and rows 4 to 43. The 33 x 33 window round a click at
      // (32, 24) spans columns 16 to 48 and rows 8 to 40, so it lies wholly inside and measures
      // pure gray.
      if (x >= 8 && x < 56 && y >= 4 && y < 44) r = g = b = 0.4f;
      // The cast comes after the patch is set, so the patch is tinted too: with 1.5 its red is 0.6
      // against 0.4 in green and blue. The brightest ramp values would pass 1 and are cut there,
      // which keeps the 16-bit conversion in range.
      r = std::min(1.0f, r * redCast);
      const float v[3] = {r, g, b};
      for (int c = 0; c < 3; ++c) rgb[(std::size_t(y) * width + x) * 3 + c] = std::uint16_t(std::lround(v[c] * 65535));
    }
  }
  return rgb;
}

// A neutral development: 28 words of 4 bytes, hence the 112 in the first. Words left at zero read
// as no exposure change, no sharpening and no noise reduction, so a test sets just the words it is
// about.
std::array<std::uint32_t, 28> DevelopRecord() {
  std::array<std::uint32_t, 28> words{};
  words[0] = 112;
  words[1] = 0x40102;
  words[krx::kDevWhiteBalance] = 1;
  // All bits set reads back as -1 in both coordinates, which means no click; zero would be a click
  // on the top left pixel.
  words[krx::kDevClickX] = words[krx::kDevClickY] = 0xFFFFFFFFu;
  words[krx::kDevGamma] = 5;  // linear
  return words;
}

// The decoding record has 16 words, so its first holds 64 bytes. The same reduction must be given
// for decompressing a frame and for developing the resulting plane.
std::array<std::uint32_t, 16> DecodeRecord(std::uint32_t reduction) {
  std::array<std::uint32_t, 16> words{};
  words[0] = 64;
  words[1] = 0x40002;
  words[krx::kDecodeReduction] = reduction;
  return words;
}

// The documented development of a plane, done here: bilinear demosaic with
// mirrored edges of the normalised samples, linear output.
std::vector<double> Demosaic(const std::vector<std::uint16_t>& plane, std::uint32_t w, std::uint32_t h) {
  // Reads one sample with mirrored edges: -1 becomes 1, and 64 in a row of 64 becomes 62.
  // Mirroring keeps odd columns odd and even ones even, so the sample found has the colour
  // expected there; repeating the edge sample would mix colours.
  auto s = [&](long x, long y) {
    if (x < 0) x = -x;
    if (y < 0) y = -y;
    if (x >= long(w)) x = 2 * long(w) - 2 - x;
    if (y >= long(h)) y = 2 * long(h) - 2 - y;
    // Clamping happens on each sample, before averages are taken. A sample of 256 gives 0, 61440
    // gives 1, and 65535 also gives 1 rather than about 1.067.
    return std::clamp((double(plane[std::size_t(y) * w + x]) - kBlack) / (kWhite - kBlack), 0.0, 1.0);
  };
  std::vector<double> rgb(std::size_t(w) * h * 3);
  for (long y = 0; y < long(h); ++y) {
    for (long x = 0; x < long(w); ++x) {
      // Which average belongs to which colour depends on the site, so all four are prepared and
      // the branches below pick. The four-way ones serve red and blue sites, the two-way ones
      // serve green sites.
      const double c = s(x, y), cross = (s(x - 1, y) + s(x + 1, y) + s(x, y - 1) + s(x, y + 1)) / 4,
                   diag = (s(x - 1, y - 1) + s(x + 1, y - 1) + s(x - 1, y + 1) + s(x + 1, y + 1)) / 4,
                   across = (s(x - 1, y) + s(x + 1, y)) / 2, upDown = (s(x, y - 1) + s(x, y + 1)) / 2;
      double* out = &rgb[(std::size_t(y) * w + x) * 3];
      double r, g, b;
      // A red site: its four direct neighbours are green and its four diagonal ones are blue.
      if (x % 2 == 0 && y % 2 == 0) {
        r = c, g = cross, b = diag;
      } else if (x % 2 == 1 && y % 2 == 1) {
        // A blue site, the mirror case: green is again next to it, and red lies on the diagonals.
        r = diag, g = cross, b = c;
      } else if (y % 2 == 0) {
        // A green site on a red row: red is to the left and right, blue above and below. On the
        // odd rows, in the last branch, the two change places.
        r = across, g = c, b = upDown;
      } else {
        r = upDown, g = c, b = across;
      }
      out[0] = r, out[1] = g, out[2] = b;
    }
  }
  return rgb;
}

// Holds the loaded library for the whole suite and looks up the entry points again for each test.
// The helpers chain the calls in the order the SDK wants: build a pack, make a process, run
// getImage, then release the process. They report through EXPECT and carry on, because ASSERT
// can't be used in a function that returns a value.
class KrxSdk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sdk_ = new hlx::dynlib::Library();
    ASSERT_TRUE(sdk_->Open(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "KrxSdk"))) << sdk_->LastError();
    // Initialisation runs once, before the first test of the suite, and is paired with the
    // termination in TearDownTestSuite.
    ASSERT_EQ(sdk_->Function<Simple>("KrxInitializeSDK")(), 0);
  }
  static void TearDownTestSuite() {
    // Termination has to come before the delete, since the function is found through the library
    // object and runs in the library's code.
    sdk_->Function<Simple>("KrxTerminateSDK")();
    delete sdk_;
  }

  void SetUp() override {
    // The names are looked up as text and the result is cast to the given type, so the compiler
    // can't compare signatures. A change to an exported function must be repeated in the matching
    // alias at the top, or the call passes wrong arguments.
    createPack = sdk_->Function<CreatePack>("KrxCreateHeaderPack");
    formatId = sdk_->Function<FormatId>("KrxGetFormatId");
    imageInfo = sdk_->Function<ImageInfo>("KrxGetImageInfo");
    outSize = sdk_->Function<OutSize>("KrxGetOutImageSize");
    createProcess = sdk_->Function<CreateProcess>("KrxCreateProcessRef");
    releaseProcess = sdk_->Function<ReleaseProcess>("KrxReleaseProcessRef");
    allocate = sdk_->Function<Allocate>("KrxAllocate");
    deallocate = sdk_->Function<Deallocate>("KrxDeallocate");
    getImage = sdk_->Function<GetImage>("KrxGetImage");
    wbGain = sdk_->Function<WBGain>("KrxGetWBGain");
    // Stops the test here when a name was not found; the helpers would otherwise call through a
    // null pointer.
    ASSERT_TRUE(createPack && formatId && imageInfo && outSize && createProcess && releaseProcess && allocate &&
                deallocate && getImage && wbGain);
  }

  // Builds a pack in two calls: the first, with no destination, yields the length, and the second
  // fills a buffer of that size. The kinds must come in the order 1, 2, 0x10001. The entries point
  // into the caller's vectors, which outlive both calls.
  Bytes Pack(const Bytes& box, const Bytes& entry, const Bytes& timed) {
    const Entry entries[3] = {{1, 0, box.data(), std::uint32_t(box.size())},
                              {2, 0, entry.data(), std::uint32_t(entry.size())},
                              {0x10001, 0, timed.data(), std::uint32_t(timed.size())}};
    std::uint32_t length = 0;
    EXPECT_EQ(createPack(entries, 3, nullptr, 0, &length), 0);
    Bytes pack(length);
    EXPECT_EQ(createPack(entries, 3, pack.data(), length, &length), 0);
    EXPECT_EQ(length, pack.size());
    return pack;
  }
  // The pack says the full frame size even when a test works on a reduced plane; the reduction
  // comes from the decoding record. The timed part is three filler bytes, and other tests show
  // that an empty one is accepted too.
  Bytes ClipPack(std::uint32_t w = kWidth, std::uint32_t h = kHeight) {
    return Pack(MetadataBox(), SampleEntry(w, h, true), Bytes{1, 2, 3});
  }

  // Kind 2 decompresses and kind 1 develops. The caller owns the handle and must release it. If
  // creation fails the handle stays null and the failure is recorded, and the caller goes on to
  // pass that null along.
  void* Process(std::uint32_t kind) {
    void* process = nullptr;
    EXPECT_EQ(createProcess(&process, krx::kFormatBayer16, 1, 0, kind, kind == 2 ? 1 : 4), 0);
    return process;
  }

  // Decompresses a frame at a reduction; the plane and its size.
  krx::Error Decompress(const Bytes& frame, const Bytes& pack, std::uint32_t reduction,
                        std::vector<std::uint16_t>& plane, std::uint32_t& w, std::uint32_t& h) {
    // The reduced size is asked for first because the plane must be allocated before getImage can
    // fill it. For a 64 x 48 clip at reduction 2 that is 32 x 24 samples and a row pitch of 64
    // bytes.
    const auto decode = DecodeRecord(reduction);
    const auto develop = DevelopRecord();
    EXPECT_EQ(outSize(decode.data(), &w, &h, pack.data(), std::uint32_t(pack.size())), 0);
    // Refilled with zeros on each call, so samples of an earlier case can't pass for a result of
    // this one.
    plane.assign(std::size_t(w) * h, 0);
    void* process = Process(2);
    std::uint32_t written = 0;
    // Decompression takes 0 for bits, channels and output kind, since its result is a plane of
    // 16-bit samples. The byte count is checked on success alone, because some callers expect a
    // refusal.
    const krx::Error e = getImage(process, plane.data(), std::uint32_t(plane.size() * 2), &written, 0, 0, 2 * w, 0,
                                  frame.data(), std::uint32_t(frame.size()), develop.data(), decode.data(),
                                  pack.data(), std::uint32_t(pack.size()));
    if (e == 0) {
      EXPECT_EQ(written, 2 * w * h);
    }
    releaseProcess(process);
    return e;
  }

  // Develops a plane to RGB at 8 or 16 bits with a development record.
  krx::Error Develop(const std::vector<std::uint16_t>& plane, std::uint32_t w, std::uint32_t h,
                     const std::array<std::uint32_t, 28>& develop, std::uint32_t reduction, std::uint32_t bits,
                     Bytes& rgb, krx::WhiteBalance* gains = nullptr) {
    return DevelopWith(ClipPack(), plane, w, h, develop, reduction, bits, rgb, gains);
  }
  krx::Error DevelopWith(const Bytes& pack, const std::vector<std::uint16_t>& plane, std::uint32_t w,
                         std::uint32_t h, const std::array<std::uint32_t, 28>& develop, std::uint32_t reduction,
                         std::uint32_t bits, Bytes& rgb, krx::WhiteBalance* gains = nullptr) {
    // The common path of the development tests; the caller picks the pack, so recorded speeds can
    // vary. The plane is passed as bytes, hence its size doubled.
    const auto decode = DecodeRecord(reduction);
    // Rows are packed without gaps: 64 pixels take 192 bytes at 8 bits and 384 at 16. The total is
    // therefore exactly the pitch times the height.
    const std::uint32_t pitch = w * 3 * bits / 8;
    rgb.assign(std::size_t(pitch) * h, 0);
    void* process = Process(1);
    std::uint32_t written = 0;
    // The output kind has to agree with the depth: 1 goes with 8 bits and 18 with 16. Another test
    // shows that 16 bits with kind 1 is refused.
    const krx::Error e = getImage(process, rgb.data(), std::uint32_t(rgb.size()), &written, bits, 3, pitch,
                                  bits == 8 ? 1 : 18, plane.data(), std::uint32_t(plane.size() * 2), develop.data(),
                                  decode.data(), pack.data(), std::uint32_t(pack.size()));
    if (e == 0) {
      EXPECT_EQ(written, rgb.size());
    }
    if (gains != nullptr) {
      // The process was made for this one call, so after a failed development it holds no gains
      // and must answer kBadProcess. The query has to come before the release, which ends the
      // handle.
      EXPECT_EQ(wbGain(process, gains), e == 0 ? 0 : krx::kBadProcess);
    }
    releaseProcess(process);
    return e;
  }

  // The index counts channel values, not bytes, so the same index works at both depths. At 16 bits
  // the low byte comes first: bytes 34 12 give 0x1234.
  static double Channel(const Bytes& rgb, std::uint32_t bits, std::size_t index) {
    if (bits == 8) return rgb[index];
    return rgb[2 * index] | rgb[2 * index + 1] << 8;
  }

  CreatePack createPack{};
  FormatId formatId{};
  ImageInfo imageInfo{};
  OutSize outSize{};
  CreateProcess createProcess{};
  ReleaseProcess releaseProcess{};
  Allocate allocate{};
  Deallocate deallocate{};
  GetImage getImage{};
  WBGain wbGain{};
  // Shared by the tests of the suite, so a setting that a test changes in the library lasts into
  // the tests that run after it.
  static inline hlx::dynlib::Library* sdk_ = nullptr;
};

TEST_F(KrxSdk, PackFormatAndImageItems) {
  const Bytes pack = ClipPack();
  std::uint32_t id = 0;
  ASSERT_EQ(formatId(pack.data(), std::uint32_t(pack.size()), &id), 0);
  EXPECT_EQ(id, krx::kFormatBayer16);
  const std::pair<std::uint32_t, std::int32_t> items[] = {
      {1, 64}, {2, 48}, {0x60005, kBlack}, {0x60013, kWhite}, {0x60007, 16}};
  for (auto [item, expected] : items) {
    // A value that no item returns, so a call that reports success without writing is noticed. The
    // refused calls further down use it the other way round, to show that they leave the output
    // alone.
    std::int32_t value = -5;
    EXPECT_EQ(imageInfo(id, pack.data(), std::uint32_t(pack.size()), item, &value), 0) << item;
    EXPECT_EQ(value, expected) << item;
  }
  std::int32_t value = -5;
  EXPECT_NE(imageInfo(id, pack.data(), std::uint32_t(pack.size()), 0x60099, &value), 0);
  // The format id is checked against the pack, not taken on the caller's word: a valid item with
  // an id one too high is refused.
  EXPECT_NE(imageInfo(id + 1, pack.data(), std::uint32_t(pack.size()), 1, &value), 0);
  EXPECT_EQ(value, -5);
  // Without a levels box: 0, 65535 and 16 bits.
  const Bytes plain = Pack(MetadataBox(), SampleEntry(64, 48, false), {});
  ASSERT_EQ(imageInfo(id, plain.data(), std::uint32_t(plain.size()), 0x60013, &value), 0);
  EXPECT_EQ(value, 65535);
  // A destination smaller than the pack is refused, its length still told.
  const Bytes box = MetadataBox(), entry = SampleEntry(64, 48, true);
  // The timed entry is empty here, with a null pointer and a length of 0, so the refusal below
  // comes from the eight-byte destination and not from the entries.
  const Entry entries[3] = {{1, 0, box.data(), 16}, {2, 0, entry.data(), std::uint32_t(entry.size())},
                            {0x10001, 0, nullptr, 0}};
  std::uint32_t length = 0;
  Bytes small(8);
  EXPECT_EQ(createPack(entries, 3, small.data(), 8, &length), krx::kTooSmall);
  EXPECT_GT(length, 8u);
}

TEST_F(KrxSdk, PacksAreChecked) {
  const Bytes box = MetadataBox(), entry = SampleEntry(64, 48, true);
  // Four kinds of damage, each on its own copy. A width of 63 would split a colour cell, so the
  // geometry refuses it.
  Bytes odd = SampleEntry(63, 48, false), shortBox = box, wrongType = entry, badChild = entry;
  PutBe32(shortBox, 0, 64);            // a box longer than its bytes
  std::memcpy(wrongType.data() + 4, "QRAX", 4);
  PutBe32(badChild, 90, 200);          // a child past the entry
  // The first kind of check, made while the pack is being built. Each case differs from a valid
  // call in one respect: in the first, both entries given are fine and the count alone is wrong.
  struct Case {
    const char* what;
    std::int32_t kinds[3];
    const Bytes* data[3];
    std::uint32_t count;
  } cases[] = {
      {"two entries", {1, 2, 0x10001}, {&box, &entry, &box}, 2},
      {"kinds out of order", {2, 1, 0x10001}, {&entry, &box, &box}, 3},
      {"box longer than its bytes", {1, 2, 0x10001}, {&shortBox, &entry, &box}, 3},
      {"not a QRAW entry", {1, 2, 0x10001}, {&box, &wrongType, &box}, 3},
  };
  for (const Case& c : cases) {
    Entry entries[3];
    for (int i = 0; i < 3; ++i) {
      entries[i] = Entry{c.kinds[i], 0, c.data[i]->data(), std::uint32_t(c.data[i]->size())};
    }
    // Starts at 99 so that the reset to 0 can be seen. Malformed input reports no length, unlike a
    // destination that is too small, which still gets the length it needs.
    std::uint32_t length = 99;
    EXPECT_NE(createPack(entries, c.count, nullptr, 0, &length), 0) << c.what;
    EXPECT_EQ(length, 0u) << c.what;
  }
  // Packs whose sample entry the geometry refuses, and damaged packs.
  std::uint32_t id = 0;
  // These two pass createPack, as the checks inside Pack expect, and fail once the sample entry is
  // read. So building a pack doesn't prove its geometry, and formatId must do that check itself.
  for (const Bytes* refused : {&odd, &badChild}) {
    const Bytes pack = Pack(box, *refused, {});
    EXPECT_NE(formatId(pack.data(), std::uint32_t(pack.size()), &id), 0);
  }
  const Bytes good = ClipPack();
  // Nothing, 15 bytes, and the whole pack less its last byte: the last cut shows that the end of
  // the data is compared exactly, not just the start.
  for (std::size_t cut : {std::size_t(0), std::size_t(15), good.size() - 1}) {
    EXPECT_NE(formatId(good.data(), std::uint32_t(cut), &id), 0) << cut;
  }
  Bytes lying = good;
  // A length inside the pack is checked against the bytes really given, even though the total size
  // passed in is correct.
  lying[20] = 0xFF;  // the first entry's length past the pack
  EXPECT_NE(formatId(lying.data(), std::uint32_t(lying.size()), &id), 0);
}

// The round trip in two stages. Decompression is lossless, so both codings must return the mosaic
// exactly; the development is then held to the demosaic worked out above, which doesn't depend on
// the coding.
TEST_F(KrxSdk, DecompressedAndDevelopedFramesEqualTheDemosaic) {
  const std::vector<std::uint16_t> scene = Scene(kWidth, kHeight);
  const std::vector<std::uint16_t> mosaic = krx::MosaicRggb(scene.data(), kWidth, kHeight, kBlack, kWhite);
  const std::vector<double> expected = Demosaic(mosaic, kWidth, kHeight);
  for (std::uint32_t coding : {krx::kCodingPlain, krx::kCodingZlibRows}) {
    const Bytes frame = krx::EncodeFrame(mosaic.data(), kWidth, kHeight, coding);
    std::vector<std::uint16_t> plane;
    std::uint32_t w = 0, h = 0;
    ASSERT_EQ(Decompress(frame, ClipPack(), 1, plane, w, h), 0) << coding;
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    EXPECT_EQ(plane, mosaic) << coding;
    for (std::uint32_t bits : {8u, 16u}) {
      Bytes rgb;
      ASSERT_EQ(Develop(plane, w, h, DevelopRecord(), 1, bits, rgb), 0);
      const double top = bits == 8 ? 255 : 65535;
      double worst = 0;
      // The expected values are not rounded, so half a level of the gap is the output's own
      // rounding. The limit of one whole level leaves the rest for float arithmetic in the
      // library.
      for (std::size_t i = 0; i < expected.size(); ++i) {
        worst = std::max(worst, std::abs(Channel(rgb, bits, i) - expected[i] * top));
      }
      EXPECT_LE(worst, 1.0) << bits << " bits";
    }
  }
}

// Samples below black and above white count as 0 and 1 before the
// demosaic reads them: their neighbours interpolate the clamped values.
TEST_F(KrxSdk, SamplesPastTheLevelsAreClampedBeforeTheDemosaic) {
  const std::vector<std::uint16_t> scene = Scene(kWidth, kHeight);
  std::vector<std::uint16_t> plane = krx::MosaicRggb(scene.data(), kWidth, kHeight, kBlack, kWhite);
  // Every seventh sample goes to an extreme: 0 at even indices, 65535 at odd ones. Unclamped,
  // 65535 would count as about 1.067, and a quarter of that excess in a neighbour's average is
  // some 1,100 levels at 16 bits, far past the limit of 1.
  for (std::size_t i = 0; i < plane.size(); i += 7) plane[i] = i % 2 == 0 ? 0 : 65535;
  const std::vector<double> expected = Demosaic(plane, kWidth, kHeight);
  Bytes rgb;
  ASSERT_EQ(Develop(plane, kWidth, kHeight, DevelopRecord(), 1, 16, rgb), 0);
  double worst = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    worst = std::max(worst, std::abs(Channel(rgb, 16, i) - expected[i] * 65535));
  EXPECT_LE(worst, 1.0);
}

// Each transfer's 8-bit levels against its curve applied here to the
// documented demosaic: every channel of every pixel is the nearest level
// (give or take the float arithmetic's part of a level).
TEST_F(KrxSdk, EightBitLevelsFollowEachTransfersCurve) {
  const std::vector<std::uint16_t> scene = Scene(kWidth, kHeight);
  const std::vector<std::uint16_t> mosaic = krx::MosaicRggb(scene.data(), kWidth, kHeight, kBlack, kWhite);
  const std::vector<double> linear = Demosaic(mosaic, kWidth, kHeight);
  // The curves take linear light, where 1 is white. In the entry for 131330 the division by 100
  // puts white at about 0.508, so its levels stop near 130. In the one for 131331 the two branches
  // meet at 1/12, where both give 0.5.
  struct Case {
    std::uint32_t gamma;
    double (*curve)(double);
  } cases[] = {
      {5, [](double v) { return v; }},
      {258, [](double v) { return v < 0.018 ? 4.5 * v : 1.099 * std::pow(v, 0.45) - 0.099; }},
      {260, [](double v) { return std::pow(48.0 * v / 52.37, 1.0 / 2.6); }},
      {131330, [](double v) {
         const double l = std::pow(v / 100.0, 0.1593017578125);
         return std::pow((0.8359375 + 18.8515625 * l) / (1 + 18.6875 * l), 78.84375);
       }},
      {131331, [](double v) { return v <= 1.0 / 12 ? std::sqrt(3 * v) : 0.17883277 * std::log(12 * v - 0.28466892) + 0.55991073; }},
  };
  for (const Case& c : cases) {
    auto develop = DevelopRecord();
    develop[krx::kDevGamma] = c.gamma;
    Bytes rgb;
    ASSERT_EQ(Develop(mosaic, kWidth, kHeight, develop, 1, 8, rgb), 0) << c.gamma;
    double worst = 0;
    for (std::size_t i = 0; i < linear.size(); ++i) {
      // Curves are clamped here as well, since one may stray slightly outside 0 to 1 at its ends.
      // The result stays unrounded, so a correct level is at most 0.5 away; the limit of 0.51
      // leaves 0.01 for float error.
      const double expected = std::clamp(c.curve(linear[i]), 0.0, 1.0) * 255;
      worst = std::max(worst, std::abs(Channel(rgb, 8, i) - expected));
    }
    EXPECT_LE(worst, 0.51) << c.gamma;
  }
}

// A reduced sample must average samples of its own colour, so the plane stays a mosaic that can be
// developed. One blue site is worked out by hand at each reduction, and the reduced plane is then
// developed with the same reduction.
TEST_F(KrxSdk, ReductionsBinEachColourOfItsCell) {
  const std::vector<std::uint16_t> scene = Scene(kWidth, kHeight);
  const std::vector<std::uint16_t> mosaic = krx::MosaicRggb(scene.data(), kWidth, kHeight, kBlack, kWhite);
  const Bytes frame = krx::EncodeFrame(mosaic.data(), kWidth, kHeight, krx::kCodingZlibRows);
  for (std::uint32_t r : {2u, 4u}) {
    std::vector<std::uint16_t> plane;
    std::uint32_t w = 0, h = 0;
    ASSERT_EQ(Decompress(frame, ClipPack(), r, plane, w, h), 0);
    EXPECT_EQ(w, kWidth / r);
    EXPECT_EQ(h, kHeight / r);
    // The blue site (3, 1) of the reduced plane: the blue sites of its cell.
    std::uint64_t sum = 0;
    for (std::uint32_t j = 0; j < r; ++j) {
      // Column 3 of the reduced plane is the blue site of its second cell, and that cell covers 2r
      // full columns starting at 2r. For r = 2 the blue samples lie in columns 5 and 7 of rows 1
      // and 3; for r = 4 in columns 9 to 15 and rows 1 to 7, in steps of 2.
      for (std::uint32_t i = 0; i < r; ++i) sum += mosaic[(1 + 2 * j) * kWidth + 2 * r + 1 + 2 * i];
    }
    // Adding half the divisor rounds to nearest with halves going up: for r = 2 a sum of 10 gives
    // (10 + 2) / 4 = 3, not 2.
    EXPECT_EQ(plane[1 * w + 3], (sum + r * r / 2) / (r * r)) << r;
    Bytes rgb;
    EXPECT_EQ(Develop(plane, w, h, DevelopRecord(), r, 8, rgb), 0);
    EXPECT_EQ(rgb.size(), std::size_t(w) * h * 3);
  }
  std::uint32_t w = 0, h = 0;
  const Bytes pack = ClipPack();
  // A reduction of 3 is refused while the size is being asked for, before a caller could allocate
  // a plane for it.
  EXPECT_NE(outSize(DecodeRecord(3).data(), &w, &h, pack.data(), std::uint32_t(pack.size())), 0);
}

TEST_F(KrxSdk, ClickWhiteBalanceBalancesTheClickedGray) {
  // A red cast of 1.5: the gray patch at (32, 24) comes out reddish as shot.
  const std::vector<std::uint16_t> scene = Scene(kWidth, kHeight, 1.5f);
  const std::vector<std::uint16_t> mosaic = krx::MosaicRggb(scene.data(), kWidth, kHeight, kBlack, kWhite);
  auto develop = DevelopRecord();
  // The click is set while the white balance word still holds 1. That way the first development
  // measures the gains and hands them out, but leaves the picture as shot.
  develop[krx::kDevClickX] = 32;
  develop[krx::kDevClickY] = 24;
  Bytes asShot, clicked, applied;
  krx::WhiteBalance gains{};
  ASSERT_EQ(Develop(mosaic, kWidth, kHeight, develop, 1, 8, asShot, &gains), 0);
  EXPECT_EQ(gains.mark, krx::kWhiteBalanceMark);
  // Gains are relative to green, which keeps 1. The patch has 0.6 in red and 0.4 in green, so red
  // needs 0.4 / 0.6, about 0.667.
  EXPECT_NEAR(gains.red, 1 / 1.5, 0.02);
  EXPECT_NEAR(gains.green, 1.0, 1e-6);
  EXPECT_NEAR(gains.blue, 1.0, 0.02);
  const std::size_t centre = (std::size_t(24) * kWidth + 32) * 3;
  // The cast is checked to be visible first, or the balance below would prove little: 0.6 and 0.4
  // are levels 153 and 102, a gap of 51.
  EXPECT_GT(asShot[centre], asShot[centre + 1] + 40);
  // Setting 3 balances with the clicked gains at once; 16 with the result
  // stored in words 12-15.
  develop[krx::kDevWhiteBalance] = 3;
  ASSERT_EQ(Develop(mosaic, kWidth, kHeight, develop, 1, 8, clicked), 0);
  EXPECT_NEAR(clicked[centre], clicked[centre + 1], 2);
  develop[krx::kDevWhiteBalance] = 16;
  // Copies the whole structure into four words, so its red, green, blue and mark must stay in the
  // order in which ReadSettings picks them up. The values are float bits and must not be converted
  // to integers.
  std::memcpy(&develop[krx::kDevResult], &gains, sizeof gains);
  ASSERT_EQ(Develop(mosaic, kWidth, kHeight, develop, 1, 8, applied), 0);
  // Stored gains must give the same bytes as gains measured on the spot, so nothing may be lost on
  // the way through the record.
  EXPECT_EQ(applied, clicked);
  // A result without its mark leaves the colour as shot.
  develop[krx::kDevResult + 3] = 0;
  ASSERT_EQ(Develop(mosaic, kWidth, kHeight, develop, 1, 8, applied), 0);
  EXPECT_EQ(applied, asShot);
}

// The measured gains are the gray-world ratios of the words above black
// in the 33 x 33 window round the click (clipped at the edges), or in the
// whole plane without a click: summed here one word at a time, for windows
// that start at odd and even columns and end anywhere.
TEST_F(KrxSdk, MeasuredGainsAreTheMeansOfTheWindow) {
  // Noise instead of a scene, so a window that is off by one row or column gives other sums. A
  // smooth picture could hide such a slip.
  std::vector<std::uint16_t> mosaic(std::size_t(kWidth) * kHeight);
  std::uint32_t seed = 12345;
  for (std::uint16_t& word : mosaic) {
    // The multiplication wraps at 32 bits, which is well defined for unsigned numbers, so each run
    // sees the same samples. The low bits of such a generator repeat quickly, hence the shift by 8
    // before the remainder.
    seed = seed * 1664525u + 1013904223u;
    word = std::uint16_t((seed >> 8) % 4000);  // some below black
  }
  const std::int32_t clicks[][2] = {{-1, -1}, {0, 0}, {1, 1}, {17, 3}, {32, 24}, {33, 25}, {62, 46}, {63, 47}};
  for (const auto& click : clicks) {
    std::uint32_t x0 = 0, x1 = kWidth, y0 = 0, y1 = kHeight;
    if (click[0] >= 0) {
      const auto cx = std::uint32_t(click[0]), cy = std::uint32_t(click[1]);
      // The upper bound is exclusive: a click at 32 gives 16 to 49, which is 33 columns. Near the
      // left edge the test against 16 keeps the unsigned subtraction from wrapping, so a click at
      // 0 gives columns 0 to 16.
      x0 = cx > 16 ? cx - 16 : 0, x1 = std::min(kWidth, cx + 17);
      y0 = cy > 16 ? cy - 16 : 0, y1 = std::min(kHeight, cy + 17);
    }
    double sum[3] = {0, 0, 0}, count[3] = {0, 0, 0};
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = x0; x < x1; ++x) {
        // The colour follows the position in the whole plane, not in the window. A click at 17
        // starts the window at column 1, and counting from there would swap the colours.
        const int colour = (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2);
        // A sample below black adds 0 but is still counted in the next line. Skipping it would
        // raise the mean and so change the gain.
        sum[colour] += std::max(0, int(mosaic[std::size_t(y) * kWidth + x]) - int(kBlack));
        count[colour] += 1;
      }
    const double red = sum[0] / count[0], green = sum[1] / count[1], blue = sum[2] / count[2];
    auto develop = DevelopRecord();
    develop[krx::kDevClickX] = std::uint32_t(click[0]);
    develop[krx::kDevClickY] = std::uint32_t(click[1]);
    Bytes rgb;
    krx::WhiteBalance gains{};
    ASSERT_EQ(Develop(mosaic, kWidth, kHeight, develop, 1, 8, rgb, &gains), 0);
    // The comparison is exact. The sums are whole numbers that a double holds without error, so
    // the order of adding doesn't matter, but a change in the library to float sums or to the
    // order of the divisions may fail here.
    EXPECT_EQ(gains.red, float(green / red)) << click[0] << ", " << click[1];
    EXPECT_EQ(gains.blue, float(green / blue)) << click[0] << ", " << click[1];
  }
}

TEST_F(KrxSdk, ColourSpaceTransferAndTemperature) {
  // A flat frame of pure BT.709 red at half intensity.
  std::vector<std::uint16_t> scene(std::size_t(kWidth) * kHeight * 3, 0);
  // Touches the first of each three values alone, so green and blue stay 0. With a single colour
  // in the frame, whatever shows up in the other two channels comes from the colour conversion.
  for (std::size_t i = 0; i < scene.size(); i += 3) scene[i] = 32768;
  const std::vector<std::uint16_t> mosaic = krx::MosaicRggb(scene.data(), kWidth, kHeight, kBlack, kWhite);
  const std::size_t centre = (std::size_t(24) * kWidth + 32) * 3;
  // Each row changes one thing against the first, which is the plain linear result. In the row for
  // space 3, half red spreads into 0.314, 0.035 and 0.008, so a matrix used the wrong way round
  // would show. A kelvin of 0 means no temperature change.
  struct Case {
    std::uint32_t colourSpace, gamma, kelvin;
    double r, g, b;  // expected at 16 bits, 0..1
  } cases[] = {
      {0, 5, 0, 0.5, 0, 0},
      {0, 258, 0, 1.099 * std::pow(0.5, 0.45) - 0.099, 0, 0},
      {3, 5, 0, 0.5 * 0.6274, 0.5 * 0.0691, 0.5 * 0.0164},
      {0, 5, 2600, 0.25, 0, 0},  // half the neutral temperature halves red
  };
  for (const Case& c : cases) {
    auto develop = DevelopRecord();
    develop[krx::kDevColourSpace] = c.colourSpace;
    develop[krx::kDevGamma] = c.gamma;
    develop[krx::kDevKelvin] = c.kelvin;
    Bytes rgb;
    ASSERT_EQ(Develop(mosaic, kWidth, kHeight, develop, 1, 16, rgb), 0) << c.colourSpace << " " << c.gamma;
    EXPECT_NEAR(Channel(rgb, 16, centre) / 65535, c.r, 0.002) << c.colourSpace << " " << c.gamma;
    EXPECT_NEAR(Channel(rgb, 16, centre + 1) / 65535, c.g, 0.002);
    EXPECT_NEAR(Channel(rgb, 16, centre + 2) / 65535, c.b, 0.002);
  }
  auto develop = DevelopRecord();
  // A transfer code that isn't known must be refused, not developed as if it were linear.
  develop[krx::kDevGamma] = 7;
  Bytes rgb;
  EXPECT_EQ(Develop(mosaic, kWidth, kHeight, develop, 1, 8, rgb), krx::kNotSupported);
}

TEST_F(KrxSdk, WhiteBalanceShiftMovesGreenAgainstMagenta) {
  // A flat gray frame at 0.4: the shift scales green alone, red and blue stay.
  std::vector<std::uint16_t> scene(std::size_t(kWidth) * kHeight * 3, std::uint16_t(0.4 * 65535 + 0.5));
  const std::vector<std::uint16_t> mosaic = krx::MosaicRggb(scene.data(), kWidth, kHeight, kBlack, kWhite);
  const std::size_t centre = (std::size_t(24) * kWidth + 32) * 3;
  // The expected values follow 2 to the power of -shift / 10: a shift of 5 gives 0.4 / 1.414,
  // about 0.283. Beyond 10 the shift has no further effect.
  struct Case {
    float shift;
    double green;  // expected at 16 bits, 0..1
  } cases[] = {
      {0.0f, 0.4},
      {10.0f, 0.2},                       // toward magenta: green halved
      {-10.0f, 0.8},                      // toward green: doubled
      {5.0f, 0.4 / std::sqrt(2.0)},
      {30.0f, 0.2},                       // clamped to 10
      {std::nanf(""), 0.4},               // not a number: no shift
  };
  for (const Case& c : cases) {
    auto develop = DevelopRecord();
    // Stored as float bits, the way ReadSettings takes the word back out. Converting the number to
    // an integer would turn 10 into a tiny float and lose the sign of -10.
    develop[krx::kDevShift] = std::bit_cast<std::uint32_t>(c.shift);
    develop[krx::kDevKelvin] = 5200;  // neutral, so the shift is what moves
    Bytes rgb;
    ASSERT_EQ(Develop(mosaic, kWidth, kHeight, develop, 1, 16, rgb), 0) << c.shift;
    EXPECT_NEAR(Channel(rgb, 16, centre) / 65535, 0.4, 0.002) << c.shift;
    EXPECT_NEAR(Channel(rgb, 16, centre + 1) / 65535, c.green, 0.002) << c.shift;
    EXPECT_NEAR(Channel(rgb, 16, centre + 2) / 65535, 0.4, 0.002) << c.shift;
  }
}

TEST_F(KrxSdk, BadFramesAndCallsAreRefused) {
  const std::vector<std::uint16_t> scene = Scene(kWidth, kHeight);
  const std::vector<std::uint16_t> mosaic = krx::MosaicRggb(scene.data(), kWidth, kHeight, kBlack, kWhite);
  const Bytes good = krx::EncodeFrame(mosaic.data(), kWidth, kHeight, krx::kCodingZlibRows);
  // Five copies of one valid frame, each with a single fault, so a refusal can be traced to its
  // cause. This one loses its last 10 bytes.
  Bytes truncated(good.begin(), good.end() - 10), badMagic = good, otherSize = good, corruptRow = good,
      longRow = good;
  badMagic[0] ^= 1;
  // Byte 8 is the low byte of the width in the header, so the frame says 66 while the pack says
  // 64. The two must agree.
  otherSize[8] = 66;
  // The header takes 32 bytes and the table of row lengths 4 x 48 = 192, so the first stream
  // starts at byte 224 and this hits its fourth byte.
  corruptRow[32 + 4 * kHeight + 3] ^= 0x5A;  // inside the first row's stream
  // Lengths are stored low byte first, so these two bytes make at least 65535, while the
  // uncompressed rows together come to just 6144 bytes.
  longRow[32] = 0xFF;                        // the first row's length past the payload
  longRow[33] = 0xFF;
  std::vector<std::uint16_t> plane;
  std::uint32_t w = 0, h = 0;
  for (const Bytes* frame : {&truncated, &badMagic, &otherSize, &corruptRow, &longRow})
    EXPECT_EQ(Decompress(*frame, ClipPack(), 1, plane, w, h), krx::kBadFrame);

  const Bytes pack = ClipPack();
  const auto develop = DevelopRecord();
  const auto decode = DecodeRecord(1);
  void* process = Process(2);
  std::vector<std::uint16_t> out(std::size_t(kWidth) * kHeight);
  std::uint32_t written = 0;
  // A destination one byte short, and an output kind on decompression.
  EXPECT_EQ(getImage(process, out.data(), std::uint32_t(out.size() * 2 - 1), &written, 0, 0, 2 * kWidth, 0,
                     good.data(), std::uint32_t(good.size()), develop.data(), decode.data(), pack.data(),
                     std::uint32_t(pack.size())),
            krx::kTooSmall);
  // Here the buffer is large enough, so the refusal is due to the output format: a decompressing
  // process gives a mosaic plane and nothing else.
  EXPECT_NE(getImage(process, out.data(), std::uint32_t(out.size() * 2), &written, 8, 3, 2 * kWidth, 1, good.data(),
                     std::uint32_t(good.size()), develop.data(), decode.data(), pack.data(),
                     std::uint32_t(pack.size())),
            0);
  releaseProcess(process);
  // Development needs a whole plane and a known output kind.
  Bytes rgb;
  const std::vector<std::uint16_t> half(mosaic.begin(), mosaic.begin() + mosaic.size() / 2);
  EXPECT_EQ(Develop(half, kWidth, kHeight, develop, 1, 8, rgb), krx::kBadFrame);
  void* developer = Process(1);
  // Six bytes a pixel fit 16-bit RGB exactly, so size and pitch are right and the kind alone is
  // wrong for the depth.
  rgb.assign(std::size_t(kWidth) * kHeight * 6, 0);
  EXPECT_EQ(getImage(developer, rgb.data(), std::uint32_t(rgb.size()), &written, 16, 3, 6 * kWidth, 1,
                     mosaic.data(), std::uint32_t(mosaic.size() * 2), develop.data(), decode.data(), pack.data(),
                     std::uint32_t(pack.size())),
            krx::kNotSupported);
  krx::WhiteBalance gains{};
  // The refused call above must leave no gains behind; the process counts as not developed.
  EXPECT_NE(wbGain(developer, &gains), 0);  // nothing developed yet
  releaseProcess(developer);
  // Handles and blocks not of this SDK, the GPU, unknown formats.
  int notAProcess = 0;
  // The address of a local variable, which no create call gave out. The library has to recognise
  // its handles without relying on what such an address points to.
  EXPECT_EQ(releaseProcess(&notAProcess), krx::kBadProcess);
  EXPECT_EQ(getImage(&notAProcess, rgb.data(), 1, &written, 8, 3, 3, 1, rgb.data(), 1, develop.data(),
                     decode.data(), pack.data(), std::uint32_t(pack.size())),
            krx::kBadProcess);
  EXPECT_EQ(deallocate(&notAProcess, 1), krx::kBadArgument);
  void* block = nullptr;
  ASSERT_EQ(allocate(&block, 1000, 1), 0);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(allocate(&block, 1000, 2), krx::kNotSupported);
  EXPECT_EQ(block, nullptr);
  void* none = nullptr;
  // Three refusals that differ from accepted calls in their device, format and last arguments. The
  // handle stays null throughout, so a caller has nothing to release after a failure.
  EXPECT_NE(createProcess(&none, krx::kFormatBayer16, 2, 1, 1, 4), 0);
  EXPECT_NE(createProcess(&none, krx::kFormatBayer16 + 1, 1, 0, 2, 1), 0);
  EXPECT_NE(createProcess(&none, krx::kFormatBayer16, 1, 0, 2, 5), 0);
  EXPECT_EQ(none, nullptr);
}

// A zlib-rows frame of a mosaic whose rows are each compressed at level 1,
// but for row `odd`, whose stream `OddStream` makes from the row's bytes.
Bytes FrameWithOddRow(const std::vector<std::uint16_t>& mosaic, std::uint32_t odd,
                      const std::function<Bytes(const Bytes&)>& oddStream) {
  // Appends low byte first, the opposite of PutBe32, because the frame header and the row lengths
  // are stored that way.
  const auto le32 = [](Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
  };
  Bytes lengths, streams;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    Bytes row;
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      // The samples are laid out low byte first as well, which makes a row 128 bytes whatever the
      // machine's own byte order.
      row.push_back(std::uint8_t(mosaic[y * kWidth + x]));
      row.push_back(std::uint8_t(mosaic[y * kWidth + x] >> 8));
    }
    Bytes stream(compressBound(uLong(row.size())));
    uLongf size = uLongf(stream.size());
    EXPECT_EQ(compress2(stream.data(), &size, row.data(), uLong(row.size()), 1), Z_OK);
    stream.resize(size);
    // The replacement happens before the length is recorded, so the table agrees with the bytes
    // that follow. The fault then lies in the stream itself and not in the layout of the frame.
    if (y == odd) stream = oddStream(row);
    le32(lengths, std::uint32_t(stream.size()));
    streams.insert(streams.end(), stream.begin(), stream.end());
  }
  Bytes frame;
  // Eight header words, 32 bytes in all. The payload size in the seventh covers the length table
  // as well as the streams, so it can't be written until both are complete.
  for (std::uint32_t word : {krx::kFrameMagic, 1u, kWidth, kHeight, krx::kCodingZlibRows, krx::kFrameHeaderBytes,
                             std::uint32_t(lengths.size() + streams.size()), 0u})
    le32(frame, word);
  frame.insert(frame.end(), lengths.begin(), lengths.end());
  frame.insert(frame.end(), streams.begin(), streams.end());
  return frame;
}

// The zlib stream of some bytes at a level (0 stores them), or with
// deflate's raw coding and no zlib wrapper.
Bytes ZlibStream(const Bytes& bytes, int level, bool raw = false) {
  z_stream z{};
  // A negative window size tells zlib to write bare deflate data; a positive one adds the two-byte
  // header and the four-byte check at the end.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, raw ? -15 : 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&z, uLong(bytes.size())));
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = uInt(bytes.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  // The buffer holds deflateBound bytes, enough for the whole result, so one call with Z_FINISH
  // must reach the end of the stream. Another return value would mean a cut-off stream.
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Each row's stream must inflate to exactly its row, whatever the rows
// before it in its band were; the stream may end before its length does.
// The odd row sits inside a band, between rows that decode.
TEST_F(KrxSdk, EachZlibRowInflatesToExactlyItsRow) {
  const std::vector<std::uint16_t> scene = Scene(kWidth, kHeight);
  const std::vector<std::uint16_t> mosaic = krx::MosaicRggb(scene.data(), kWidth, kHeight, kBlack, kWhite);
  // Takes its first argument by value and extends that copy, so the row it is called with stays as
  // it was.
  const auto plus = [](Bytes a, const Bytes& b) { return a.insert(a.end(), b.begin(), b.end()), a; };
  // The rows that are one sample off are valid zlib streams of 126 and 130 bytes instead of 128,
  // so the decoder has to compare the inflated size and can't rely on zlib's own verdict. Extra
  // bytes after the end of a stream are allowed, while a missing end is not.
  const struct {
    const char* what;
    std::function<Bytes(const Bytes&)> stream;
    krx::Error expected;
  } cases[] = {
      {"at the best compression", [](const Bytes& row) { return ZlibStream(row, 9); }, krx::kOk},
      {"stored", [](const Bytes& row) { return ZlibStream(row, 0); }, krx::kOk},
      {"with bytes after its stream", [&](const Bytes& row) { return plus(ZlibStream(row, 6), {1, 2, 3}); },
       krx::kOk},
      {"one sample short", [](const Bytes& row) { return ZlibStream(Bytes(row.begin(), row.end() - 2), 6); },
       krx::kBadFrame},
      {"one sample long", [&](const Bytes& row) { return ZlibStream(plus(row, {7, 7}), 6); }, krx::kBadFrame},
      {"without its check",
       [](const Bytes& row) {
         Bytes stream = ZlibStream(row, 6);
         // The last four bytes are zlib's checksum of the data. The row itself would still inflate
         // in full, so the refusal shows that the decoder waits for the proper end of the stream.
         stream.resize(stream.size() - 4);
         return stream;
       },
       krx::kBadFrame},
      {"raw deflate", [](const Bytes& row) { return ZlibStream(row, 6, true); }, krx::kBadFrame},
  };
  for (const auto& c : cases) {
    std::vector<std::uint16_t> plane;
    std::uint32_t w = 0, h = 0;
    // Row 21 is the one replaced; its neighbours are ordinary. On success the plane must match in
    // full, so leftovers of the odd row may not leak into the rows after it.
    ASSERT_EQ(Decompress(FrameWithOddRow(mosaic, 21, c.stream), ClipPack(), 1, plane, w, h), c.expected) << c.what;
    if (c.expected == krx::kOk) {
      EXPECT_EQ(plane, mosaic) << c.what;
    }
  }
}

TEST_F(KrxSdk, AllocatedBlocksAreZeroedAndFreedOnce) {
  void* block = nullptr;
  ASSERT_EQ(allocate(&block, 4096, 1), 0);
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  EXPECT_TRUE(std::all_of(bytes, bytes + 4096, [](std::uint8_t b) { return b == 0; }));
  // The start must lie on a 64-byte boundary, which is more than an ordinary allocation promises.
  // Replacing the allocator inside the library has to keep that.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
  EXPECT_EQ(deallocate(block, 1), 0);
  // The second release of the same address must be refused as unknown and not reach the heap
  // again.
  EXPECT_EQ(deallocate(block, 1), krx::kBadArgument);
  EXPECT_NE(allocate(&block, 0, 1), 0);
}

TEST_F(KrxSdk, ListsNoCudaDevice) {
  using Create = void* (*)();
  using Count = std::uint64_t (*)(void*);
  using Release = void (*)(void*);
  void* list = sdk_->Function<Create>("HLXCreateDeviceInfoArray")();
  // An empty list is still an object: callers get a handle to count and release, and a null would
  // mean a failure.
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(sdk_->Function<Count>("HLXGetDeviceInfoCount")(list), 0u);
  // Looked up but not called, as there is no device to ask about; the name merely has to be
  // exported.
  ASSERT_NE(sdk_->Symbol("HLXGetDeviceInfo"), nullptr);
  sdk_->Function<Release>("HLXReleaseDeviceInfoArray")(list);
}

}  // namespace

namespace {

using LastError = krx::Error (*)(char*, std::uint32_t);
using DeviceAllocate = krx::Error (*)(void*, void**, std::uint32_t, std::uint32_t, std::uint32_t);
using DeviceDeallocate = krx::Error (*)(void*, void*);
using SetLuts = krx::Error (*)(const char16_t*);

// A process of kind 3 takes the compressed frame and develops it at once,
// here into A, Y, Cb, Cr words on a 14-bit scale and into BGR bytes.
TEST_F(KrxSdk, WholeProcessDevelopsCompressedFramesToLumaAndBgr) {
  std::vector<std::uint16_t> scene(std::size_t(kWidth) * kHeight * 3);
  // The three numbers are 0.8, 0.4 and 0.2 of 65535. Three different values make a swap of
  // channels visible in both output formats.
  for (std::size_t i = 0; i < scene.size(); i += 3) scene[i] = 52428, scene[i + 1] = 26214, scene[i + 2] = 13107;
  const std::vector<std::uint16_t> mosaic = krx::MosaicRggb(scene.data(), kWidth, kHeight, kBlack, kWhite);
  const Bytes frame = krx::EncodeFrame(mosaic.data(), kWidth, kHeight, krx::kCodingZlibRows);
  const Bytes pack = ClipPack();
  auto develop = DevelopRecord();
  develop[krx::kDevColourSpace] = 2;
  develop[krx::kDevGamma] = 0;
  const auto decode = DecodeRecord(1);
  void* process = nullptr;
  // One handle covers both stages, so the compressed frame goes in where the tests above pass a
  // plane. It is used twice below, with different output formats.
  ASSERT_EQ(createProcess(&process, krx::kFormatBayer16, 1, 0, 3, 4), 0);
  std::vector<std::uint16_t> ycc(std::size_t(kWidth) * kHeight * 4);
  std::uint32_t written = 0;
  ASSERT_EQ(getImage(process, ycc.data(), std::uint32_t(ycc.size() * 2), &written, 16, 4, kWidth * 8, 20,
                     frame.data(), std::uint32_t(frame.size()), develop.data(), decode.data(), pack.data(),
                     std::uint32_t(pack.size())),
            0);
  const std::size_t centre = (std::size_t(24) * kWidth + 32) * 4;
  // The luma comes to about 0.4706. That makes the expected words about 7710 for Y, 5802 for Cb
  // and 11618 for Cr; the added 0.5 puts a gray's Cb and Cr at the middle of the scale.
  const double y = 0.2126 * 0.8 + 0.7152 * 0.4 + 0.0722 * 0.2;
  // Alpha comes first in each pixel and is at the top of the 14-bit scale, fully opaque.
  EXPECT_EQ(ycc[centre], 16383);
  EXPECT_NEAR(ycc[centre + 1], y * 16383, 2);
  EXPECT_NEAR(ycc[centre + 2], ((0.2 - y) / 1.8556 + 0.5) * 16383, 2);
  EXPECT_NEAR(ycc[centre + 3], ((0.8 - y) / 1.5748 + 0.5) * 16383, 2);
  Bytes bgr(std::size_t(kWidth) * kHeight * 3);
  ASSERT_EQ(getImage(process, bgr.data(), std::uint32_t(bgr.size()), &written, 8, 3, kWidth * 3, 2, frame.data(),
                     std::uint32_t(frame.size()), develop.data(), decode.data(), pack.data(), std::uint32_t(pack.size())),
            0);
  // The index was counted at four values a pixel, so it is divided by 4 and multiplied by 3 for
  // this buffer. Blue is at offset 0 and red at offset 2.
  EXPECT_NEAR(bgr[centre / 4 * 3], 0.2 * 255, 1);
  EXPECT_NEAR(bgr[centre / 4 * 3 + 2], 0.8 * 255, 1);
  // Device memory without a GPU: host blocks kept with the process.
  auto deviceAllocate = sdk_->Function<DeviceAllocate>("KrxDeviceAllocate");
  auto deviceDeallocate = sdk_->Function<DeviceDeallocate>("KrxDeviceDeallocate");
  void* block = nullptr;
  ASSERT_EQ(deviceAllocate(process, &block, 4096, 2, 1), 0);
  EXPECT_EQ(deviceDeallocate(process, block), 0);
  // This refusal is the one whose message is read below. A further refused call placed in between
  // would replace the text.
  EXPECT_NE(deviceAllocate(process, &block, 4096, 1, 1), 0);
  releaseProcess(process);
  // The reason of the last refusal, cut to the caller's buffer.
  auto lastError = sdk_->Function<LastError>("KrxGetLastError");
  char text[8];
  // Eight bytes hold seven characters and the closing zero. The text is still there although the
  // process it concerned has been released.
  ASSERT_EQ(lastError(text, sizeof text), 0);
  EXPECT_EQ(std::string(text), "memory ");  // "memory kind", cut to 7 characters
  EXPECT_NE(lastError(nullptr, 8), 0);
  EXPECT_EQ(sdk_->Function<SetLuts>("KrxSetLUTsDirectory")(u"/usr/share/halvista/luts"), 0);
  EXPECT_NE(sdk_->Function<SetLuts>("KrxSetLUTsDirectory")(nullptr), 0);
}

}  // namespace

namespace {

// FNV-1a over the bytes of a developed frame.
std::uint64_t Fingerprint(const Bytes& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // The byte goes in before the multiplication, and the product wraps at 64 bits. The order of the
  // bytes counts, so swapped channels change the result too.
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// The development records as the program hands them over untouched: the
// exporter's developer record, the preview filter's image block before and
// after its noise-reduction setter has been given level 0.
std::array<std::uint32_t, 28> ProgramDefaults(std::uint32_t gamma, std::uint32_t isoSpeed, std::uint32_t noise) {
  // Starts from the neutral record, so the click stays unset. A kelvin of 5200 is the neutral
  // temperature and has to act like no temperature at all.
  auto words = DevelopRecord();
  words[krx::kDevKelvin] = 5200;
  words[krx::kDevGamma] = gamma;
  words[18] = 1;
  words[19] = isoSpeed;
  words[22] = 5;
  words[23] = 2;
  words[10] = noise;
  return words;
}

TEST_F(KrxSdk, DefaultSettingsDevelopTheBytesTheyAlwaysHave) {
  const std::vector<std::uint16_t> scene = Scene(kWidth, kHeight, 1.2f);
  const std::vector<std::uint16_t> mosaic = krx::MosaicRggb(scene.data(), kWidth, kHeight, kBlack, kWhite);
  // The preview rows carry the same fingerprints as the bare record at the same depth. Neutral
  // kelvin, a speed without the setting that uses it, and noise level 0 must therefore change not
  // a single byte.
  struct Case {
    const char* what;
    std::array<std::uint32_t, 28> develop;
    std::uint32_t bits;
    std::uint64_t fingerprint;
  } cases[] = {
      {"bare record, 8 bits", DevelopRecord(), 8, 11003964538355928065ull},
      {"bare record, 16 bits", DevelopRecord(), 16, 7777330715407265329ull},
      {"exporter's record, 8 bits", ProgramDefaults(258, 0, 0), 8, 17412538274715648734ull},
      {"exporter's record, 16 bits", ProgramDefaults(258, 0, 0), 16, 17992872959165123082ull},
      {"preview block, 8 bits", ProgramDefaults(5, 800, 0), 8, 11003964538355928065ull},
      {"preview block at level 0, 8 bits", ProgramDefaults(5, 800, 1), 8, 11003964538355928065ull},
      {"preview block at level 0, 16 bits", ProgramDefaults(5, 800, 1), 16, 7777330715407265329ull},
  };
  for (const Case& c : cases) {
    Bytes rgb;
    ASSERT_EQ(Develop(mosaic, kWidth, kHeight, c.develop, 1, c.bits, rgb), 0) << c.what;
    // A fingerprint tells that some byte differs but not which, and a difference of one level is
    // enough. Changes to rounding or to the order of float operations in the library show up here
    // first.
    EXPECT_EQ(Fingerprint(rgb), c.fingerprint) << c.what;
  }
}

}  // namespace

namespace {

// A flat gray scene at a linear level, with seeded noise of the given
// amplitude when asked.
std::vector<std::uint16_t> FlatScene(double level, double noise = 0.0, std::uint32_t seed = 7) {
  std::vector<std::uint16_t> rgb(std::size_t(kWidth) * kHeight * 3);
  for (std::uint16_t& v : rgb) {
    seed = seed * 1664525u + 1013904223u;
    // The shifted seed has 24 bits, so the fraction runs from 0 to just under 1 and the jitter
    // from -noise to just under +noise. It is drawn anew for each channel value, so red, green and
    // blue vary independently.
    const double jitter = noise * ((seed >> 8) / double(1u << 24) * 2 - 1);
    v = std::uint16_t(std::lround(std::clamp(level + jitter, 0.0, 1.0) * 65535));
  }
  return rgb;
}

// Gray halves meeting at a vertical edge at x = 32: dark left, light right.
std::vector<std::uint16_t> EdgeScene() {
  std::vector<std::uint16_t> rgb(std::size_t(kWidth) * kHeight * 3);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) rgb[(std::size_t(y) * kWidth + x) * 3 + c] = x < 32 ? 13107 : 39321;
  return rgb;
}

// The green channel of a developed pixel, 0..1.
double Green(const Bytes& rgb, std::uint32_t bits, std::uint32_t x, std::uint32_t y) {
  // The added 1 picks green, and the index counts channel values, as in Channel.
  const std::size_t i = (std::size_t(y) * kWidth + x) * 3 + 1;
  return bits == 8 ? rgb[i] / 255.0 : (rgb[2 * i] | rgb[2 * i + 1] << 8) / 65535.0;
}

// Across the edge of EdgeScene on the middle rows: the light side's value
// two pixels past the edge less the dark side's two before it.
double EdgeContrast(const Bytes& rgb, std::uint32_t bits) {
  double sum = 0;
  // Columns 31 and 32 touch the edge, so the demosaic mixes both sides there. Columns 30 and 33
  // are clear of it, which keeps the unsharpened contrast at 0.4. Sixteen rows are averaged.
  for (std::uint32_t y = 16; y < 32; ++y) sum += Green(rgb, bits, 33, y) - Green(rgb, bits, 30, y);
  return sum / 16;
}

// The standard deviation of green over the frame's inner part.
double Deviation(const Bytes& rgb, std::uint32_t bits) {
  double sum = 0, squares = 0, n = 0;
  // A margin of 8 pixels keeps edge handling out of the measurement.
  for (std::uint32_t y = 8; y < kHeight - 8; ++y)
    for (std::uint32_t x = 8; x < kWidth - 8; ++x) {
      const double v = Green(rgb, bits, x, y);
      sum += v, squares += v * v, n += 1;
    }
  const double mean = sum / n;
  // For a nearly flat frame the difference can come out a hair below zero through rounding, and
  // the square root of that would be NaN; hence the floor at 0.
  return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

void SetExposure(std::array<std::uint32_t, 28>& develop, float ev) {
  develop[krx::kDevExposure] = std::bit_cast<std::uint32_t>(ev);
}

// Exposure scales the linear values by 2^EV before the transfer, which then
// clips at the channel's top.
TEST_F(KrxSdk, ExposureScalesTheLinearValues) {
  // The +2.8 EV row is a gain that isn't a whole power of two: 0.05 becomes about 0.348. The row
  // at 0.7 would reach 1.4 and shows that the excess is cut, not wrapped round.
  struct Case {
    const char* what;
    double level;
    float ev;
    double expected;
  } cases[] = {
      {"mid-gray at +1 EV doubles", 0.25, 1.0f, 0.5},
      {"mid-gray at -1 EV halves", 0.25, -1.0f, 0.125},
      {"mid-gray at +2.8 EV", 0.05, 2.8f, 0.05 * std::exp2(2.8)},
      {"light gray at +1 EV clips at white", 0.7, 1.0f, 1.0},
      {"not a number leaves the level", 0.25, std::nanf(""), 0.25},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint16_t> scene = FlatScene(c.level);
    const std::vector<std::uint16_t> mosaic = krx::MosaicRggb(scene.data(), kWidth, kHeight, kBlack, kWhite);
    auto develop = DevelopRecord();
    SetExposure(develop, c.ev);
    for (std::uint32_t bits : {8u, 16u}) {
      Bytes rgb;
      ASSERT_EQ(Develop(mosaic, kWidth, kHeight, develop, 1, bits, rgb), 0) << c.what;
      // At 8 bits rounding alone may take half a level, so 0.6 of a level is allowed; at 16 bits
      // the limit is about 33 levels.
      const double tolerance = bits == 8 ? 0.6 / 255 : 0.0005;
      for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(Channel(rgb, bits, (std::size_t(24) * kWidth + 32) * 3 + i) / (bits == 8 ? 255 : 65535),
                    c.expected, tolerance)
            << c.what << ", " << bits << " bits";
    }
  }
}

// A chosen speed develops as the exposure of its ratio to the recorded one:
// twice the recorded speed is +1 EV; as shot or at the recorded speed
// nothing changes.
TEST_F(KrxSdk, ChosenSpeedIsAGainAgainstTheRecordedSpeed) {
  const std::vector<std::uint16_t> scene = Scene(kWidth, kHeight);
  const std::vector<std::uint16_t> mosaic = krx::MosaicRggb(scene.data(), kWidth, kHeight, kBlack, kWhite);
  auto entryAt = [](std::uint32_t recorded) {
    Bytes entry = SampleEntry(kWidth, kHeight, true);
    if (recorded != 0) {
      const Bytes box = krx::IsoBox(recorded);
      entry.insert(entry.end(), box.begin(), box.end());
      // The speed box makes the entry longer than SampleEntry recorded, so the size has to be
      // written again or the box would lie outside the entry.
      PutBe32(entry, 0, std::uint32_t(entry.size()));
    }
    return entry;
  };
  struct Case {
    const char* what;
    std::uint32_t recorded;  // 0: no speed box, the clip counts as 800
    std::uint32_t setting, speed;
    float sameAsEv;
  } cases[] = {
      {"twice the recorded speed", 400, 2, 800, 1.0f},
      {"twice the speed of a clip without a speed box", 0, 2, 1600, 1.0f},
      {"half the recorded speed", 1600, 2, 800, -1.0f},
      {"four times the recorded speed", 200, 2, 800, 2.0f},
      {"the recorded speed", 400, 2, 400, 0.0f},
      {"as shot, whatever speed", 400, 1, 1600, 0.0f},
      {"a chosen speed of 0", 400, 2, 0, 0.0f},
  };
  for (const Case& c : cases) {
    const Bytes pack = Pack(MetadataBox(), entryAt(c.recorded), Bytes{1, 2, 3});
    for (std::uint32_t bits : {8u, 16u}) {
      auto chosen = DevelopRecord();
      chosen[krx::kDevIsoSetting] = c.setting;
      chosen[krx::kDevIsoSpeed] = c.speed;
      auto exposed = DevelopRecord();
      SetExposure(exposed, c.sameAsEv);
      Bytes byIso, byExposure;
      ASSERT_EQ(DevelopWith(pack, mosaic, kWidth, kHeight, chosen, 1, bits, byIso), 0) << c.what;
      ASSERT_EQ(DevelopWith(pack, mosaic, kWidth, kHeight, exposed, 1, bits, byExposure), 0) << c.what;
      // Byte equality works because the ratios are powers of two: 800 / 400 is exactly 2, the same
      // gain as 1 EV. A ratio such as 1000 / 800 could differ from its EV in the last bit of the
      // gain.
      EXPECT_EQ(byIso, byExposure) << c.what << ", " << bits << " bits";
    }
  }
  // A speed box out of range is refused with the pack.
  Bytes zero = SampleEntry(kWidth, kHeight, false);
  const Bytes box = krx::IsoBox(0);
  zero.insert(zero.end(), box.begin(), box.end());
  PutBe32(zero, 0, std::uint32_t(zero.size()));
  // Packing succeeds, as Pack expects, and the speed of 0 is found when the entry is read.
  const Bytes pack = Pack(MetadataBox(), zero, {});
  std::uint32_t id = 0;
  EXPECT_NE(formatId(pack.data(), std::uint32_t(pack.size()), &id), 0);
}

// Sharpening raises the contrast across an edge, more with a higher
// strength; within the threshold flat noise stays as it is.
TEST_F(KrxSdk, SharpeningRaisesEdgeContrastWithItsStrength) {
  const std::vector<std::uint16_t> scene = EdgeScene();
  const std::vector<std::uint16_t> mosaic = krx::MosaicRggb(scene.data(), kWidth, kHeight, kBlack, kWhite);
  for (std::uint32_t bits : {8u, 16u}) {
    double last = 0;
    // The strengths rise, and each contrast must beat the one before by 0.02, so the order of this
    // list matters. Strength 0 sets the starting point and must leave the edge at 0.4 although
    // fineness and threshold are set.
    for (std::uint32_t strength : {0u, 3u, 10u}) {
      auto develop = DevelopRecord();
      develop[krx::kDevSharpness] = strength;
      develop[krx::kDevFineness] = 5;
      develop[krx::kDevThreshold] = 2;
      Bytes rgb;
      ASSERT_EQ(Develop(mosaic, kWidth, kHeight, develop, 1, bits, rgb), 0);
      const double contrast = EdgeContrast(rgb, bits);
      if (strength == 0) {
        EXPECT_NEAR(contrast, 0.4, 0.01) << bits << " bits";
      } else {
        EXPECT_GT(contrast, last + 0.02) << "strength " << strength << ", " << bits << " bits";
      }
      last = contrast;
    }
  }
}

// Noise reduction lowers the spread of a noisy flat patch, more with each
// level; level 0 (word 10 holding 1) leaves it.
TEST_F(KrxSdk, NoiseReductionLowersTheSpreadWithItsLevel) {
  const std::vector<std::uint16_t> scene = FlatScene(0.4, 0.1);
  const std::vector<std::uint16_t> mosaic = krx::MosaicRggb(scene.data(), kWidth, kHeight, kBlack, kWhite);
  for (std::uint32_t bits : {8u, 16u}) {
    Bytes none;
    ASSERT_EQ(Develop(mosaic, kWidth, kHeight, DevelopRecord(), 1, bits, none), 0);
    double last = Deviation(none, bits);
    // The word is the level plus one: 2, 3 and 4 ask for levels 1 to 3. Word 1 must match the
    // undeclared word 0 byte for byte, and each further level must cut the spread by at least a
    // tenth of the previous one.
    for (std::uint32_t word : {1u, 2u, 3u, 4u}) {
      auto develop = DevelopRecord();
      develop[krx::kDevNoise] = word;
      Bytes rgb;
      ASSERT_EQ(Develop(mosaic, kWidth, kHeight, develop, 1, bits, rgb), 0);
      const double deviation = Deviation(rgb, bits);
      if (word == 1) {
        EXPECT_EQ(rgb, none) << bits << " bits";
      } else {
        EXPECT_LT(deviation, last * 0.9) << "level " << word - 1 << ", " << bits << " bits";
      }
      last = deviation;
    }
  }
}

// Noise reduction and sharpening against the documented filters applied
// here to the whole frame at once: the bands the SDK develops on its
// threads meet without seams, and the edges repeat.
TEST_F(KrxSdk, DetailStepsFollowTheDocumentedFilters) {
  std::vector<std::uint16_t> scene = Scene(kWidth, kHeight);
  std::uint32_t seed = 99;
  for (std::uint16_t& v : scene) {
    seed = seed * 1664525u + 1013904223u;
    // Adds from -2000 to 2000, about 3 percent of full scale, so neighbouring pixels differ
    // everywhere and a seam between two bands can't hide in a smooth area.
    v = std::uint16_t(std::clamp<int>(v + int((seed >> 8) % 4001) - 2000, 0, 65535));
  }
  const std::vector<std::uint16_t> mosaic = krx::MosaicRggb(scene.data(), kWidth, kHeight, kBlack, kWhite);
  Bytes plain;
  // The starting point is the library's own plain development, not Demosaic. Errors in the
  // demosaic therefore can't blur the picture here, and the test judges the filters alone.
  ASSERT_EQ(Develop(mosaic, kWidth, kHeight, DevelopRecord(), 1, 16, plain), 0);
  std::vector<double> base(std::size_t(kWidth) * kHeight * 3);
  for (std::size_t i = 0; i < base.size(); ++i) base[i] = Channel(plain, 16, i) / 65535;
  // Binomial weights, one row for each radius from 0 to 3, with their totals below. Radius 0 has
  // the single weight 1 and returns its input, which is how a case switches noise reduction off.
  const double weights[4][7] = {{1}, {1, 2, 1}, {1, 4, 6, 4, 1}, {1, 6, 15, 20, 15, 6, 1}};
  const double sums[4] = {1, 4, 16, 64};
  // One plane of w x h values, smoothed along and across with repeated edges.
  auto smooth = [&](const std::vector<double>& in, int r) {
    std::vector<double> along(in.size()), out(in.size());
    // Repeats the edge sample: -1 reads 0 and 64 reads 63. The demosaic mirrors instead, so the
    // two helpers can't be exchanged.
    auto at = [](long v, long n) { return std::clamp(v, 0L, n - 1); };
    for (long y = 0; y < long(kHeight); ++y)
      for (long x = 0; x < long(kWidth); ++x) {
        double s = 0;
        for (int k = -r; k <= r; ++k) s += weights[r][k + r] * in[std::size_t(y * kWidth + at(x + k, kWidth))];
        along[std::size_t(y * kWidth + x)] = s / sums[r];
      }
    for (long y = 0; y < long(kHeight); ++y)
      for (long x = 0; x < long(kWidth); ++x) {
        double s = 0;
        // Reads the result of the first pass, so the two passes together weigh a whole square: at
        // radius 1 the centre counts 2/4 x 2/4 = 1/4.
        for (int k = -r; k <= r; ++k) s += weights[r][k + r] * along[std::size_t(at(y + k, kHeight) * kWidth + x)];
        out[std::size_t(y * kWidth + x)] = s / sums[r];
      }
    return out;
  };
  // The first four numbers go into the record and the last four are the filter they should lead
  // to. Strength 10 stands for an amount of 1.5, or 0.15 a step; fineness 10, 5 and 0 for radii 1,
  // 2 and 3; a threshold of 10 for a cut of 10 / 512.
  struct Case {
    const char* what;
    std::uint32_t noise, strength, fineness, threshold;
    int noiseRadius, sharpenRadius;
    double amount, cut;
  } cases[] = {
      {"noise level 1", 2, 0, 5, 2, 1, 0, 0, 0},
      {"noise level 3", 4, 0, 5, 2, 3, 0, 0, 0},
      {"sharpness 10, fine", 0, 10, 10, 0, 0, 1, 1.5, 0},
      {"sharpness 4, coarse, threshold 10", 0, 4, 0, 10, 0, 3, 0.6, 10 / 512.0},
      {"noise level 2 then sharpness 6", 3, 6, 5, 2, 2, 2, 0.9, 2 / 512.0},
  };
  for (const Case& c : cases) {
    std::vector<double> planes[3];
    for (int ch = 0; ch < 3; ++ch) {
      std::vector<double> p(std::size_t(kWidth) * kHeight);
      for (std::size_t i = 0; i < p.size(); ++i) p[i] = base[i * 3 + ch];
      // Noise reduction comes first and sharpening works on its result. The other order would
      // sharpen the noise and then smooth the sharpened edge.
      planes[ch] = smooth(p, c.noiseRadius);
    }
    if (c.amount > 0) {
      std::vector<double> luma(planes[0].size());
      for (std::size_t i = 0; i < luma.size(); ++i)
        luma[i] = 0.2126 * planes[0][i] + 0.7152 * planes[1][i] + 0.0722 * planes[2][i];
      const std::vector<double> blurred = smooth(luma, c.sharpenRadius);
      for (std::size_t i = 0; i < luma.size(); ++i) {
        const double d = luma[i] - blurred[i];
        // The cut is subtracted, not just used as a gate: with a cut of 0.0195 a detail of 0.05
        // counts as 0.0305, and one of 0.01 as 0. This avoids a jump at the threshold.
        const double beyond = d - std::clamp(d, -c.cut, c.cut);
        // The same amount is added to the three channels, so edges get brighter or darker without
        // a colour fringe.
        for (int ch = 0; ch < 3; ++ch) planes[ch][i] += c.amount * beyond;
      }
    }
    auto develop = DevelopRecord();
    develop[krx::kDevNoise] = c.noise;
    develop[krx::kDevSharpness] = c.strength;
    develop[krx::kDevFineness] = c.fineness;
    develop[krx::kDevThreshold] = c.threshold;
    Bytes rgb;
    ASSERT_EQ(Develop(mosaic, kWidth, kHeight, develop, 1, 16, rgb), 0) << c.what;
    double worst = 0;
    for (std::size_t i = 0; i < base.size(); ++i) {
      // Clamped once, at the end; values may leave 0 to 1 between the steps. The index splits into
      // the channel, i % 3, and the pixel, i / 3.
      const double expected = std::clamp(planes[i % 3][i / 3], 0.0, 1.0);
      worst = std::max(worst, std::abs(Channel(rgb, 16, i) / 65535 - expected));
    }
    // The plain development's rounding, carried through the filters.
    EXPECT_LE(worst, (1 + 2 * c.amount) / 65535.0) << c.what;
    // Makes sure the filter did something, since a weak effect might otherwise pass within the
    // limit.
    EXPECT_NE(rgb, plain) << c.what;
  }
}

}  // namespace
