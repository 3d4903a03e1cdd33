// The host object on its own: what it answers with the software device off
// and on, its checks of presets, sessions and device memory, and the
// records it hands to the output callback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "outside/gpuencbridge/HostBridge.h"

namespace {

using gpuenc::HostBridge;

// Turns the software device on or off for one test through the process environment. Each test here
// declares it ahead of its HostBridge, so the setting is in place before the host is created and
// until the test ends. The destructor removes the variable and does not bring back an earlier
// value.
class Switch {
 public:
  explicit Switch(bool on) {
    // The last argument lets setenv replace a value that is already in the environment.
    if (on) setenv(gpuenc::kSoftwareSwitch, "1", 1);
    else unsetenv(gpuenc::kSoftwareSwitch);
  }
  ~Switch() { unsetenv(gpuenc::kSoftwareSwitch); }
};

using Record = std::vector<std::uint8_t>;

// Writes four bytes in the machine's own byte order. memcpy avoids any alignment demand on the
// offset, but nothing checks the range: offset + 4 must not exceed the record's size.
void Put32(Record& r, std::size_t offset, std::uint32_t value) { std::memcpy(r.data() + offset, &value, 4); }

// A record as the codec library fills it before the preset.
Record BeforePreset() {
  // Fields that no test sets stay zero, so a case depends just on what it writes itself.
  Record r(gpuenc::kConfigSize, 0);
  std::memcpy(r.data() + gpuenc::cfg::kCodecGuid, gpuenc::NV_ENC_CODEC_HEVC_GUID.bytes, 16);
  std::memcpy(r.data() + gpuenc::cfg::kPresetGuid, gpuenc::NV_ENC_PRESET_P7_GUID.bytes, 16);
  std::memcpy(r.data() + gpuenc::cfg::kProfileGuid, gpuenc::NV_ENC_HEVC_PROFILE_FREXT_GUID.bytes, 16);
  // The preset test reads this 1 back to show that LoadPreset leaves the GOP length alone.
  Put32(r, gpuenc::cfg::kGopLength, 1);
  return r;
}

// Ready for OpenEncoder in the mode.
Record Ready(HostBridge& host, std::int32_t mode, std::uint32_t gop = 1, std::uint32_t bFrames = 0) {
  Record r = BeforePreset();
  // EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a function that
  // returns a value.
  EXPECT_TRUE(host.LoadPreset(mode, r.data()));
  Put32(r, gpuenc::cfg::kFrameRateNum, 25);
  Put32(r, gpuenc::cfg::kFrameRateDen, 1);
  Put32(r, gpuenc::cfg::kGopLength, gop);
  // The field holds the distance between reference pictures, one more than the B pictures between
  // them: no B pictures gives 1, and the refused case with five gives 6.
  Put32(r, gpuenc::cfg::kFrameInterval, bFrames + 1);
  // The depth field has to agree with the mode. Both 10-bit modes take 2 and the others 0; the
  // DepthField case below shows that 2 with the 8-bit mode is refused.
  const bool tenBit = mode == gpuenc::kMode10Bit || mode == gpuenc::kMode10BitCapped;
  Put32(r, gpuenc::cfg::kChromaDepth, tenBit ? 2 : 0);
  return r;
}

// Two parallel lists with one entry per callback, in the order of delivery, so the same index in
// both means the same record.
struct Outputs {
  std::vector<std::int64_t> frameValues;
  std::vector<std::int32_t> types;
};

// Gets the Outputs back from the context pointer given to OpenEncoder. The address must therefore
// stay valid for as long as the host may still deliver records.
std::intptr_t CollectRecord(const gpuenc::OutputRecord* record, void* context) {
  auto* out = static_cast<Outputs*>(context);
  out->frameValues.push_back(record->frameValue);
  out->types.push_back(record->pictureType);
  EXPECT_GT(record->size, 0u);
  EXPECT_EQ(record->data[0], 0);  // Annex B start code
  return 0;
}

// With the device off the host still answers, but has nothing to offer. Methods that return bool
// report refusal as false, those that return a status report it as non-zero.
TEST(HostBridgeOff, ReportsNoDeviceAndRefusesEverything) {
  Switch off(false);
  HostBridge host;
  // Starting count at -1 proves that the 0 checked below was written by the host.
  std::int32_t count = -1, value = 0;
  // Having no device is not an error: the call succeeds and lists zero devices.
  EXPECT_EQ(host.GetGpuCount(&count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(host.GetCapability(0, 0, gpuenc::kCapMaxWidth, &value));
  EXPECT_FALSE(host.GetInputFormatCount(0, 0, &count));
  bool hevc = false;
  EXPECT_FALSE(host.IsHevcSupported(0, &hevc));
  // A refused name query must leave the caller's buffer as it was.
  char name[16] = "unchanged";
  host.GetGpuName(0, name, sizeof name);
  EXPECT_STREQ(name, "unchanged");
  Record r = BeforePreset();
  EXPECT_FALSE(host.LoadPreset(gpuenc::kMode8Bit, r.data()));
  Outputs out;
  EXPECT_NE(host.OpenEncoder(0, 320, 240, gpuenc::kFormatNV12, r.data(), &CollectRecord, &out), 0);
  // Starts as a non-null value so the check after the call shows that a failed allocation clears
  // the pointer.
  void* buffer = reinterpret_cast<void*>(1);
  EXPECT_NE(host.AllocateDeviceMemory(&buffer, 4096, 0), 0);
  EXPECT_EQ(buffer, nullptr);
  std::uint32_t pitch = 0;
  EXPECT_EQ(host.AcquireSurface(&pitch, 0, 0), nullptr);
  std::uint8_t picture[64] = {};
  EXPECT_NE(host.EncodePicture(picture, 1, 0, 0), 0);
  EXPECT_NE(host.EndStream(false, 0, 0), 0);
}

TEST(HostBridgeOn, AnswersTheSoftwareDevicesCapabilities) {
  Switch on(true);
  HostBridge host;
  std::int32_t count = 0;
  ASSERT_EQ(host.GetGpuCount(&count), 0);
  EXPECT_EQ(count, 1);
  // The macroblock limit matches the size limits: 8192 / 16 is 512, and 512 * 512 is 262144. The
  // smallest sizes, 145 and 49, are the bounds that the open test undercuts by one with 144 and
  // 48.
  const std::pair<std::int32_t, std::int32_t> caps[] = {
      {gpuenc::kCapMaxBFrames, 4},        {gpuenc::kCapMaxWidth, 8192},      {gpuenc::kCapMaxHeight, 8192},
      {gpuenc::kCapMaxMacroblocks, 262144}, {gpuenc::kCapMaxMacroblocksPerSecond, 8294400},
      {gpuenc::kCapMinWidth, 145},        {gpuenc::kCapMinHeight, 49}};
  for (auto [cap, expected] : caps) {
    std::int32_t value = 0;
    EXPECT_TRUE(host.GetCapability(0, 0, cap, &value)) << cap;
    EXPECT_EQ(value, expected) << cap;
  }
  std::int32_t value = 0;
  // An unknown capability number is refused, and so is a non-zero value in either of the first two
  // arguments.
  EXPECT_FALSE(host.GetCapability(0, 0, 99, &value));
  EXPECT_FALSE(host.GetCapability(1, 0, gpuenc::kCapMaxWidth, &value));
  EXPECT_FALSE(host.GetCapability(0, 1, gpuenc::kCapMaxWidth, &value));
  ASSERT_TRUE(host.GetInputFormatCount(0, 0, &count));
  ASSERT_EQ(count, 2);
  std::int32_t formats[2] = {};
  // Room for one entry is too little for the two formats, and the host refuses instead of filling
  // in part of the list.
  EXPECT_FALSE(host.GetInputFormats(0, 0, 1, formats));
  ASSERT_TRUE(host.GetInputFormats(0, 0, 2, formats));
  EXPECT_EQ(formats[0], gpuenc::kFormatNV12);
  EXPECT_EQ(formats[1], gpuenc::kFormatYUV444_10);
  char shortName[8];
  host.GetGpuName(0, shortName, sizeof shortName);
  // The name is cut to fit: eight bytes hold seven characters and the terminating zero.
  EXPECT_EQ(std::strlen(shortName), 7u);
}

TEST(HostBridgeOn, PresetsCheckTheirIdentifiersAndMode) {
  Switch on(true);
  HostBridge host;
  Record good = BeforePreset();
  EXPECT_TRUE(host.LoadPreset(gpuenc::kMode8BitCapped, good.data()));
  EXPECT_EQ(good[gpuenc::cfg::kPresetMode], 6);
  EXPECT_EQ(good[gpuenc::cfg::kGopLength], 1);  // left as the caller put it
  for (std::size_t offset : {gpuenc::cfg::kCodecGuid, gpuenc::cfg::kPresetGuid, gpuenc::cfg::kProfileGuid}) {
    // A fresh record each round, so that exactly one of the three identifiers is damaged.
    Record r = BeforePreset();
    // Flipping all bits of one byte guarantees a mismatch whatever the byte was.
    r[offset + 3] ^= 0xFF;
    EXPECT_FALSE(host.LoadPreset(gpuenc::kMode8Bit, r.data())) << offset;
  }
  // Values on both sides of the accepted 6 are refused too, so a plain range check on the mode
  // would not pass.
  for (std::int32_t mode : {0, 2, 4, 5, 7, -2}) {
    Record r = BeforePreset();
    EXPECT_FALSE(host.LoadPreset(mode, r.data())) << mode;
  }
}

// Each case starts from a configuration that would open and spoils one thing, so a refusal can be
// put down to that one. The width 8194, for example, is even, which leaves the upper limit as the
// only reason.
TEST(HostBridgeOn, OpenRefusesWhatItCannotEncode) {
  Switch on(true);
  struct Case {
    const char* name;
    std::uint32_t gpu, width, height;
    std::int32_t format, mode;
    // Applied last, after the depth field is settled, so that it has the final say. Null means
    // that the arguments alone cause the refusal.
    void (*tweak)(Record&);
  } cases[] = {
      {"SecondGpu", 1, 320, 240, gpuenc::kFormatNV12, gpuenc::kMode8Bit, nullptr},
      {"BelowSmallestWidth", 0, 144, 240, gpuenc::kFormatNV12, gpuenc::kMode8Bit, nullptr},
      {"BelowSmallestHeight", 0, 320, 48, gpuenc::kFormatNV12, gpuenc::kMode8Bit, nullptr},
      {"AboveLargestWidth", 0, 8194, 240, gpuenc::kFormatNV12, gpuenc::kMode8Bit, nullptr},
      {"OddNV12", 0, 321, 240, gpuenc::kFormatNV12, gpuenc::kMode8Bit, nullptr},
      {"UnknownFormat", 0, 320, 240, 3, gpuenc::kMode8Bit, nullptr},
      {"TenBitModeForNV12", 0, 320, 240, gpuenc::kFormatNV12, gpuenc::kMode10Bit, nullptr},
      {"EightBitModeFor444", 0, 320, 240, gpuenc::kFormatYUV444_10, gpuenc::kMode8Bit, nullptr},
      {"DepthField", 0, 320, 240, gpuenc::kFormatNV12, gpuenc::kMode8Bit,
       [](Record& r) { Put32(r, gpuenc::cfg::kChromaDepth, 2); }},
      {"NoGop", 0, 320, 240, gpuenc::kFormatNV12, gpuenc::kMode8Bit,
       [](Record& r) { Put32(r, gpuenc::cfg::kGopLength, 0); }},
      {"FiveBFrames", 0, 320, 240, gpuenc::kFormatNV12, gpuenc::kMode8Bit,
       [](Record& r) { Put32(r, gpuenc::cfg::kFrameInterval, 6); }},
      {"NoRate", 0, 320, 240, gpuenc::kFormatNV12, gpuenc::kMode8Bit,
       [](Record& r) { Put32(r, gpuenc::cfg::kFrameRateDen, 0); }},
      {"QualityOutOfRange", 0, 320, 240, gpuenc::kFormatNV12, gpuenc::kMode8Bit,
       [](Record& r) { Put32(r, gpuenc::cfg::kQuality, 52); }},
      {"Matrix300", 0, 320, 240, gpuenc::kFormatNV12, gpuenc::kMode8Bit,
       [](Record& r) { Put32(r, gpuenc::cfg::kMatrix, 300); }},
  };
  for (const Case& c : cases) {
    // A new host for each case, since a host holds one session and an unexpected success would
    // make the following cases fail as well.
    HostBridge host;
    const bool tenBitMode = c.mode == gpuenc::kMode10Bit;
    Record r = Ready(host, c.mode);
    // True where mode and format disagree. The depth field then follows the format, leaving the
    // mode as the only mismatch: for TenBitModeForNV12, Ready wrote 2 and this puts back 0.
    if (tenBitMode != (c.format == gpuenc::kFormatYUV444_10)) {
      Put32(r, gpuenc::cfg::kChromaDepth, c.format == gpuenc::kFormatYUV444_10 ? 2 : 0);
    }
    if (c.tweak != nullptr) c.tweak(r);
    Outputs out;
    EXPECT_NE(host.OpenEncoder(c.gpu, c.width, c.height, c.format, r.data(), &CollectRecord, &out), 0) << c.name;
    EXPECT_FALSE(host.LastError().empty()) << c.name;
    std::uint32_t pitch = 0;
    // A refused open leaves no session behind, hence no input surface.
    EXPECT_EQ(host.AcquireSurface(&pitch, 0, 0), nullptr) << c.name;
  }
  HostBridge host;
  Record r = Ready(host, gpuenc::kMode8Bit);
  Outputs out;
  // A missing callback is refused, and the next line shows that the same host can still open
  // afterwards.
  EXPECT_NE(host.OpenEncoder(0, 320, 240, gpuenc::kFormatNV12, r.data(), nullptr, &out), 0);
  ASSERT_EQ(host.OpenEncoder(0, 320, 240, gpuenc::kFormatNV12, r.data(), &CollectRecord, &out), 0);
  EXPECT_NE(host.OpenEncoder(0, 320, 240, gpuenc::kFormatNV12, r.data(), &CollectRecord, &out), 0);  // one session
}

TEST(HostBridgeOn, DeviceCopiesStayInsideOneAllocation) {
  Switch on(true);
  HostBridge host;
  void* a = nullptr;
  void* b = nullptr;
  EXPECT_NE(host.AllocateDeviceMemory(&a, 0, 0), 0);
  // One byte over 4 GiB is refused.
  EXPECT_NE(host.AllocateDeviceMemory(&a, (std::uint64_t{1} << 32) + 1, 0), 0);
  EXPECT_NE(host.AllocateDeviceMemory(&a, 64, 1), 0);
  ASSERT_EQ(host.AllocateDeviceMemory(&a, 64, 0), 0);
  ASSERT_EQ(host.AllocateDeviceMemory(&b, 64, 0), 0);
  auto* pa = static_cast<std::uint8_t*>(a);
  std::uint8_t source[64], back[64] = {};
  // The products run from 0 to 189, so no two bytes are equal and a copy from a wrong offset would
  // show.
  for (int i = 0; i < 64; ++i) source[i] = static_cast<std::uint8_t>(i * 3);
  // 16 + 48 is 64, which ends exactly at the allocation's last byte; the next line asks for one
  // byte more.
  EXPECT_EQ(host.CopyHostToDevice(pa + 16, source, 48), 0);
  EXPECT_NE(host.CopyHostToDevice(pa + 16, source, 49), 0);           // runs past the end
  EXPECT_NE(host.CopyHostToDevice(pa + 64, source, 1), 0);            // just past the end
  EXPECT_NE(host.CopyHostToDevice(source, source, 1), 0);             // not device memory
  // Adding this size to the address would overflow to a small number. A check has to compare the
  // size with the bytes left, not compare end addresses.
  EXPECT_NE(host.CopyHostToDevice(pa, source, ~std::uint64_t{0}), 0);  // size that would wrap
  EXPECT_EQ(host.CopyDeviceToDevice(b, pa + 16, 48), 0);
  EXPECT_NE(host.CopyDeviceToDevice(b, source, 8), 0);
  EXPECT_EQ(host.CopyDeviceToHost(back, b, 48), 0);
  // The bytes went from source to a at offset 16, on to b and back to the host, so the start of
  // source is what should return.
  EXPECT_EQ(0, std::memcmp(back, source, 48));
  EXPECT_NE(host.CopyDeviceToHost(back, source, 8), 0);
  EXPECT_EQ(host.FreeDeviceMemory(a, 0, 0), 0);
  EXPECT_NE(host.FreeDeviceMemory(a, 0, 0), 0);                       // twice
  // The old address no longer belongs to an allocation, so it is refused like any host pointer.
  EXPECT_NE(host.CopyHostToDevice(a, source, 1), 0);                  // freed
  EXPECT_NE(host.FreeDeviceMemory(source, 0, 0), 0);
  // b is still allocated, so the non-zero second argument is what gets this refused.
  EXPECT_NE(host.FreeDeviceMemory(b, 1, 0), 0);
}

TEST(HostBridgeOn, TheInputSurfaceBelongsToTheSession) {
  Switch on(true);
  struct Case {
    std::int32_t format, mode;
    std::uint32_t width;
    // The expected pitches are row sizes rounded up to a multiple of 256: 300 NV12 bytes give 512,
    // and 300 two-byte samples give 600, then 768. The rows cover all planes: 360 for NV12 at
    // height 240 and 720 for 4:4:4.
    std::uint64_t pitch, rows;
  } cases[] = {{gpuenc::kFormatNV12, gpuenc::kMode8Bit, 300, 512, 240 * 3 / 2},
               {gpuenc::kFormatYUV444_10, gpuenc::kMode10Bit, 300, 768, 240 * 3}};
  for (const Case& c : cases) {
    HostBridge host;
    Record r = Ready(host, c.mode);
    Outputs out;
    ASSERT_EQ(host.OpenEncoder(0, c.width, 240, c.format, r.data(), &CollectRecord, &out), 0) << host.LastError();
    std::uint32_t pitch = 0;
    void* surface = host.AcquireSurface(&pitch, c.width, 240);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(pitch, c.pitch);
    // Zero sizes ask for the surface without a size check, and repeated calls return the same one.
    // Anything larger than the session, even by one, gets null.
    EXPECT_EQ(host.AcquireSurface(&pitch, 0, 0), surface);
    EXPECT_EQ(host.AcquireSurface(&pitch, c.width + 1, 240), nullptr);
    EXPECT_EQ(host.AcquireSurface(&pitch, c.width, 241), nullptr);
    std::int32_t format = 0;
    std::uint64_t lockPitch = 0;
    EXPECT_EQ(host.LockSurface(surface, 0, 0, 0, &format, &lockPitch), surface);
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(lockPitch, c.pitch);
    // A null surface stands for the session's own, while an address that isn't the surface is
    // refused.
    EXPECT_EQ(host.LockSurface(nullptr, 0, 0, 0, &format, &lockPitch), surface);
    int other = 0;
    EXPECT_EQ(host.LockSurface(&other, 0, 0, 0, &format, &lockPitch), nullptr);
    // The whole surface is device memory; one byte past it is not.
    std::vector<std::uint8_t> rows(c.pitch * c.rows, 0x40);
    EXPECT_EQ(host.CopyHostToDevice(surface, rows.data(), rows.size()), 0);
    // The vector has no byte to spare, so this also relies on the host checking the range before
    // it reads.
    EXPECT_NE(host.CopyHostToDevice(surface, rows.data(), rows.size() + 1), 0);
    // The session owns the surface; it goes away with CloseEncoder and can't be freed as an
    // ordinary allocation.
    EXPECT_NE(host.FreeDeviceMemory(surface, 0, 0), 0);
    host.CloseEncoder();
    EXPECT_EQ(host.AcquireSurface(&pitch, 0, 0), nullptr);
    EXPECT_NE(host.CopyHostToDevice(surface, rows.data(), 1), 0);
  }
}

// Type 3 is an IDR picture, 0 a P picture and 1 a B picture. In OneBFrameTwoGops picture 1 comes
// out as P, because the next picture starts a new GOP and can't serve as its second reference.
TEST(HostBridgeOn, OutputRecordsCarryDisplayPositionAndType) {
  Switch on(true);
  struct Case {
    const char* name;
    std::uint32_t gop, bFrames;
    int pictures;
    std::vector<std::int64_t> frameValues;  // in the order delivered
    std::vector<std::int32_t> types;
  } cases[] = {
      {"AllIntra", 1, 0, 3, {0, 1, 2}, {3, 3, 3}},
      {"GopOfThree", 3, 0, 5, {0, 1, 2, 3, 4}, {3, 0, 0, 3, 0}},
      // One B picture between references: coded as 0, 2, 1, then the last
      // picture as P when the stream ends.
      {"OneBFrame", 4, 1, 4, {0, 2, 1, 3}, {3, 0, 1, 0}},
      {"OneBFrameTwoGops", 2, 1, 4, {0, 1, 2, 3}, {3, 0, 3, 0}},
  };
  for (const Case& c : cases) {
    HostBridge host;
    Record r = Ready(host, gpuenc::kMode8Bit, c.gop, c.bFrames);
    Outputs out;
    ASSERT_EQ(host.OpenEncoder(0, 160, 96, gpuenc::kFormatNV12, r.data(), &CollectRecord, &out), 0) << host.LastError();
    std::vector<std::uint8_t> picture(160 * 96 * 3 / 2, 128);
    for (int i = 0; i < c.pictures; ++i) {
      // Changes one more luma sample each round, so that no two pictures are identical.
      picture[i] = 200;
      ASSERT_EQ(host.EncodePicture(picture.data(), 1, 0, 0), 0) << c.name;
    }
    // The refused call must not count as a picture, which the comparison of the lists below would
    // reveal.
    EXPECT_NE(host.EncodePicture(picture.data(), 2, 0, 0), 0);
    // Ending the stream delivers the pictures still held back for reordering, so the lists are
    // complete only after this call.
    ASSERT_EQ(host.EndStream(false, 0, 0), 0);
    EXPECT_EQ(out.frameValues, c.frameValues) << c.name;
    EXPECT_EQ(out.types, c.types) << c.name;
    // The stream has ended.
    EXPECT_NE(host.EncodePicture(picture.data(), 1, 0, 0), 0) << c.name;
    EXPECT_NE(host.EndStream(true, 0, 0), 0) << c.name;
  }
}

// A picture in device memory is laid out with the surface's pitch, unlike the tightly packed host
// buffers in the test above, so its size has to be worked out from that pitch.
TEST(HostBridgeOn, DeviceBuffersAreReadWithTheSurfacePitch) {
  Switch on(true);
  HostBridge host;
  Record r = Ready(host, gpuenc::kMode8Bit);
  Outputs out;
  ASSERT_EQ(host.OpenEncoder(0, 160, 96, gpuenc::kFormatNV12, r.data(), &CollectRecord, &out), 0);
  std::uint32_t pitch = 0;
  ASSERT_NE(host.AcquireSurface(&pitch, 0, 0), nullptr);
  void* whole = nullptr;
  void* small = nullptr;
  ASSERT_EQ(host.AllocateDeviceMemory(&whole, std::uint64_t{pitch} * 96 * 3 / 2, 0), 0);
  // Big enough for the 96 luma rows but not for the 48 chroma rows after them.
  ASSERT_EQ(host.AllocateDeviceMemory(&small, std::uint64_t{pitch} * 96, 0), 0);
  EXPECT_EQ(host.EncodePicture(whole, 1, 0, 0), 0);
  EXPECT_NE(host.EncodePicture(small, 1, 0, 0), 0);
  EXPECT_EQ(host.EndStream(false, 0, 0), 0);
  // The refused buffer left no trace in the stream.
  EXPECT_EQ(out.frameValues.size(), 1u);
}

}  // namespace
