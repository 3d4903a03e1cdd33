// The GPU encoder's loader, GPU list and encoder object against a scripted
// host module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libs/codec/HLXNVEncoder.h"
#include "libs/codec/HLXNVEncoder_Impl.h"
#include "libs/codec/tests/fakehost/FakeGpuEncBridge.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"

namespace {

// Gives the full path of a module in the build's output directory; the loader refuses a bare file
// name.
std::string ModulePath(const char* name) { return hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, name); }

// The UTF-16 text is a temporary that lives until the call returns, so the loader gets a pointer
// that is good for the call only.
bool Load(const std::string& path) { return HLXNVEncoder::LoadEncoderModule(hlx::text::Utf8ToUtf16(path).c_str()); }

// A record that the GPU encoder accepts: codec 2 with 8 bits. Tests start from it and change the
// fields they are about. The GOP size stays at its default of 1, so it is all intra unless a test
// says otherwise.
HLXH264EncodeParam HevcParam() {
  HLXH264EncodeParam param;
  param.width = 3840;
  param.height = 1920;
  param.codec = 2;
  param.bitDepth = 8;
  return param;
}

// Copies four bytes instead of casting the pointer, which avoids alignment and aliasing trouble in
// a raw byte record. The caller makes sure that offset + 4 is inside the record.
std::uint32_t At32(const std::uint8_t* record, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, record + offset, 4);
  return value;
}

// The scripted host, loaded once for this process.
class NVEncoder : public ::testing::Test {
 protected:
  // GoogleTest runs this once per suite, so again for each fixture derived from this one. That
  // works because a repeated Load returns the first result.
  static void SetUpTestSuite() {
    ASSERT_TRUE(Load(ModulePath("hlx_codec_fake_gpuencbridge")));
    // The module is already loaded; this opens the same copy.
    ASSERT_TRUE(module_.Open(ModulePath("hlx_codec_fake_gpuencbridge")));
    // The state lives inside the module, so module_ has to stay open as long as state_ and reset_
    // are used.
    state_ = module_.Function<FakeGpuEncBridgeStateFn>("FakeGpuEncBridgeState")();
    reset_ = module_.Function<FakeGpuEncBridgeResetFn>("FakeGpuEncBridgeReset");
  }
  // The state is shared by all tests in the process; without the reset, counters and scripted
  // failures would carry over to the next test.
  void SetUp() override { reset_(); }

  fakehost::State& host() { return *state_; }

  // Static because SetUpTestSuite is static and runs before there is a test object.
  static hlx::dynlib::Library module_;
  static fakehost::State* state_;
  static FakeGpuEncBridgeResetFn reset_;
};

hlx::dynlib::Library NVEncoder::module_;
fakehost::State* NVEncoder::state_ = nullptr;
FakeGpuEncBridgeResetFn NVEncoder::reset_ = nullptr;

// --- Loader -----------------------------------------------------------------

TEST_F(NVEncoder, SecondLoadWithAnotherPathGivesTheFirstResultAndLoadsNothing) {
  const std::string other = ModulePath("GpuEncBridge");
  EXPECT_TRUE(Load(other));
  EXPECT_TRUE(Load("/nonexistent/libGpuEncBridge.so"));
  // RTLD_NOLOAD gives a handle only for a library that is already in the process, so null shows
  // that the second path was not loaded.
  EXPECT_EQ(dlopen(other.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// Each case runs in a process of its own, since a process loads the host
// once. The child's exit code is 0 when every check held, else the number of
// the first check that failed.
struct LoadCase {
  const char* name;
  int (*run)();
};

// What must hold after a failed load. The codes 10 and 11 keep clear of the small numbers used by
// the callers. An encoder object can still be created without a host; it is InitializeOnDevice
// that fails.
int NotLoadedChecks() {
  // Starts as a non-null value, so the check also proves that a refused call sets the list to
  // null.
  void* list = reinterpret_cast<void*>(1);
  if (HLXNVEncoder::GetEncoderList(HevcParam(), &list) || list != nullptr) return 10;
  std::unique_ptr<HLXNVEncoder> encoder(HLXNVEncoder::CreateEncoder());
  if (encoder->InitializeOnDevice(0, HevcParam(), nullptr, nullptr)) return 11;
  return 0;
}

// The name is that of an existing module, so the refusal is about the missing directory and not
// about a missing file.
int BareName() {
  if (Load("libhlx_codec_fake_gpuencbridge.so")) return 1;
  // Tried once: an absolute path later loads nothing.
  if (Load(ModulePath("hlx_codec_fake_gpuencbridge"))) return 2;
  return NotLoadedChecks();
}

int MissingFile() {
  if (Load(std::string(HLX_BIN_DIR) + "/libNoSuchHost.so")) return 1;
  return NotLoadedChecks();
}

// A module with just one of the two entry points is refused as a whole. The refusal is final: the
// complete module is not loaded afterwards either.
int WithoutFreeEntryPoint() {
  if (Load(ModulePath("hlx_codec_fake_gpuencbridge_nofree"))) return 1;
  if (Load(ModulePath("hlx_codec_fake_gpuencbridge"))) return 2;
  return NotLoadedChecks();
}

// A null path has to be reported as a failed load and leave the process without a host.
int NullPath() {
  if (HLXNVEncoder::LoadEncoderModule(nullptr)) return 1;
  return NotLoadedChecks();
}

int LoadedThenOther() {
  if (!Load(ModulePath("hlx_codec_fake_gpuencbridge"))) return 1;
  // True although this module is refused when it comes first, as WithoutFreeEntryPoint shows: the
  // answer is the remembered one.
  if (!Load(ModulePath("hlx_codec_fake_gpuencbridge_nofree"))) return 2;
  const std::string other = ModulePath("hlx_codec_fake_gpuencbridge_nofree");
  if (dlopen(other.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) return 3;
  return 0;
}

class NVEncoderLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(NVEncoderLoad, LoadsOnceByAbsolutePathWithBothEntryPoints) {
  // The threadsafe style starts the test program afresh for the child. A plain fork would inherit
  // a host that earlier tests in this process had already loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // run() executes in the child, and its return value becomes the exit code. Any code but 0 fails
  // the case.
  EXPECT_EXIT(std::exit(GetParam().run()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, NVEncoderLoad,
                         ::testing::Values(LoadCase{"BareName", &BareName}, LoadCase{"MissingFile", &MissingFile},
                                           LoadCase{"WithoutFree", &WithoutFreeEntryPoint},
                                           LoadCase{"NullPath", &NullPath},
                                           LoadCase{"LoadedThenOther", &LoadedThenOther}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- GPU list ---------------------------------------------------------------

TEST_F(NVEncoder, ListRefusesOtherCodecsAndDepthsWithoutCreatingAHost) {
  // The list needs codec 2 and a depth of 8 or 10. Each row breaks one of the two conditions at
  // least; {0, 10} has a good depth and the wrong codec.
  struct Case {
    std::uint32_t codec, bitDepth;
  } cases[] = {{1, 8}, {2, 12}, {0, 10}, {2, 0}};
  for (const Case& c : cases) {
    HLXH264EncodeParam param = HevcParam();
    param.codec = c.codec;
    param.bitDepth = c.bitDepth;
    void* list = reinterpret_cast<void*>(1);
    EXPECT_FALSE(HLXNVEncoder::GetEncoderList(param, &list)) << c.codec << "/" << c.bitDepth;
    EXPECT_EQ(list, nullptr);
  }
  // The parameters are checked first, so a refused request costs no host object.
  EXPECT_EQ(host().created, 0);
}

TEST_F(NVEncoder, TwoGpusMakeABlockOfTheirCountAndTwoRecords) {
  host().gpuCount = 2;
  std::strcpy(host().gpus[1].name, "Second");
  host().gpus[1].capability[gpuenc::kCapMaxMacroblocks] = 139264;
  void* list = nullptr;
  ASSERT_TRUE(HLXNVEncoder::GetEncoderList(HevcParam(), &list));
  std::uint64_t count = 0;
  // The block starts with a 64-bit count, followed by records of 272 bytes. The second record
  // starts at 8 + 272 = 280. Reading it by hand pins the layout independently of GetGPUInfo.
  std::memcpy(&count, list, 8);
  EXPECT_EQ(count, 2u);
  HLXNVEncoder::GPUInfo second{};
  std::memcpy(&second, static_cast<std::uint8_t*>(list) + 8 + 272, 272);  // the block is 8 + 544 bytes
  EXPECT_EQ(second.index, 1);
  EXPECT_STREQ(second.name, "Second");
  EXPECT_EQ(second.maxMacroblocks, 139264);
  EXPECT_EQ(HLXNVEncoder::GetEncoderCount(list), 2);
  HLXNVEncoder::GPUInfo info{};
  EXPECT_TRUE(HLXNVEncoder::GetGPUInfo(list, 0, &info));
  EXPECT_EQ(info.index, 0);
  EXPECT_EQ(info.maxMacroblocksPerSecond, 983040);
  EXPECT_EQ(info.usable, 1);
  // Valid indexes run from 0 to count - 1, so 2 is the first one past the end.
  EXPECT_FALSE(HLXNVEncoder::GetGPUInfo(list, 2, &info));
  EXPECT_FALSE(HLXNVEncoder::GetGPUInfo(list, -1, &info));
  HLXNVEncoder::FreeEncoderList(list);
  // One host object serves the enumeration of both GPUs, and it has been freed by the end.
  EXPECT_EQ(host().created, 1);
  EXPECT_EQ(host().freed, 1);

  // A null list counts as empty and has no record to give.
  EXPECT_EQ(HLXNVEncoder::GetEncoderCount(nullptr), 0);
  EXPECT_FALSE(HLXNVEncoder::GetGPUInfo(nullptr, 0, &info));
}

TEST_F(NVEncoder, NoGpuOrAFailedEnumerationGivesNoList) {
  // Variant 0 enumerates without error and finds no GPU; in variant 1 the enumeration itself
  // fails. Callers see the same result for both.
  for (int variant = 0; variant < 2; ++variant) {
    reset_();
    if (variant == 0) host().gpuCount = 0;
    if (variant == 1) host().beginResult = 1;
    void* list = reinterpret_cast<void*>(1);
    EXPECT_FALSE(HLXNVEncoder::GetEncoderList(HevcParam(), &list));
    EXPECT_EQ(list, nullptr);
    // The host object must be freed on the failing paths as well.
    EXPECT_EQ(host().freed, 1);
  }
}

TEST_F(NVEncoder, NamesAreCutAndTerminatedAndMissingCapabilitiesReadMinusOne) {
  // 300 characters and a terminator, longer than a record can hold. The copy must end after 255
  // characters with a terminator of its own.
  std::memset(host().gpus[0].name, 'x', 300);
  host().gpus[0].name[300] = '\0';
  host().gpus[0].answered[gpuenc::kCapMaxMacroblocks] = false;
  host().gpus[0].answered[gpuenc::kCapMaxMacroblocksPerSecond] = false;
  void* list = nullptr;
  ASSERT_TRUE(HLXNVEncoder::GetEncoderList(HevcParam(), &list));
  HLXNVEncoder::GPUInfo info{};
  ASSERT_TRUE(HLXNVEncoder::GetGPUInfo(list, 0, &info));
  HLXNVEncoder::FreeEncoderList(list);
  EXPECT_EQ(std::strlen(info.name), 255u);
  EXPECT_EQ(info.maxMacroblocks, -1);
  EXPECT_EQ(info.maxMacroblocksPerSecond, -1);
  // The two macroblock capabilities are for information: without an answer they read -1, and the
  // GPU stays usable.
  EXPECT_EQ(info.usable, 1);
}

struct UsableCase {
  const char* name;
  // Changes the first GPU's answers before the list is made.
  void (*script)(fakehost::Gpu&);
  std::uint32_t width, height, bitDepth, bFrames;
  bool usable;
};

// Each script bends one aspect of the GPU. Setting answered to false makes a query go unanswered,
// which is not the same as an answer of 0.
void NoChange(fakehost::Gpu&) {}
void OneBFrame(fakehost::Gpu& g) { g.capability[gpuenc::kCapMaxBFrames] = 1; }
void TwoBFrames(fakehost::Gpu& g) { g.capability[gpuenc::kCapMaxBFrames] = 2; }
void NoBFrameAnswer(fakehost::Gpu& g) { g.answered[gpuenc::kCapMaxBFrames] = false; }
void NoHevc(fakehost::Gpu& g) { g.hevc = false; }
void HevcQueryFails(fakehost::Gpu& g) { g.hevcQueryOk = false; }
void NoMinWidth(fakehost::Gpu& g) { g.answered[gpuenc::kCapMinWidth] = false; }
void NoMaxHeight(fakehost::Gpu& g) { g.answered[gpuenc::kCapMaxHeight] = false; }
// Shortens the list to its first format, which leaves 8-bit input possible and 10-bit input not.
void Only8Bit(fakehost::Gpu& g) { g.formatCount = 1; }
void NoFormats(fakehost::Gpu& g) { g.formatCount = 0; }
void FormatCountFails(fakehost::Gpu& g) { g.formatCountOk = false; }
void FormatsFail(fakehost::Gpu& g) { g.formatsOk = false; }
void Only10Bit(fakehost::Gpu& g) { g.formats[0] = gpuenc::kFormatYUV444_10; g.formatCount = 1; }
// A count far beyond any real format list. The GPU has to come out as unusable.
void HugeFormatCount(fakehost::Gpu& g) { g.formatCount = 0x7FFFFFFF; }

// Combines the scripted host of NVEncoder with a table of cases.
class NVEncoderUsable : public NVEncoder, public ::testing::WithParamInterface<UsableCase> {};

TEST_P(NVEncoderUsable, FollowsTheCapabilities) {
  const UsableCase& c = GetParam();
  c.script(host().gpus[0]);
  HLXH264EncodeParam param = HevcParam();
  param.width = c.width;
  param.height = c.height;
  param.bitDepth = c.bitDepth;
  param.bFrames = c.bFrames;
  void* list = nullptr;
  // The list is made even when its GPU cannot do the job; the verdict is in the usable field of
  // the record.
  ASSERT_TRUE(HLXNVEncoder::GetEncoderList(param, &list));
  HLXNVEncoder::GPUInfo info{};
  ASSERT_TRUE(HLXNVEncoder::GetGPUInfo(list, 0, &info));
  HLXNVEncoder::FreeEncoderList(list);
  EXPECT_EQ(info.usable != 0, c.usable);
}

// The number of B frames asked for must be below the capability: 1 on a GPU that reports 1 fails,
// 1 on a GPU that reports 2 passes. With 0 B frames the capability is not needed, so a missing
// answer does no harm. The size limits are sharp: 145x49 passes while 144 or 48 fails, and 8192
// passes while 8193 fails. As a signed number 0x80000000 is -2147483648, which is below the
// minimum.
INSTANTIATE_TEST_SUITE_P(
    Cases, NVEncoderUsable,
    ::testing::Values(UsableCase{"Plain", &NoChange, 3840, 1920, 8, 0, true},
                      UsableCase{"OneBFrameOnAOneBFrameGpu", &OneBFrame, 3840, 1920, 8, 1, false},
                      UsableCase{"OneBFrameOnATwoBFrameGpu", &TwoBFrames, 3840, 1920, 8, 1, true},
                      UsableCase{"BFramesWithoutAnswer", &NoBFrameAnswer, 3840, 1920, 8, 2, false},
                      UsableCase{"NoBFramesNeedNoAnswer", &NoBFrameAnswer, 3840, 1920, 8, 0, true},
                      UsableCase{"NoHevc", &NoHevc, 3840, 1920, 8, 0, false},
                      UsableCase{"HevcQueryFails", &HevcQueryFails, 3840, 1920, 8, 0, false},
                      UsableCase{"NoMinWidth", &NoMinWidth, 3840, 1920, 8, 0, false},
                      UsableCase{"NoMaxHeight", &NoMaxHeight, 3840, 1920, 8, 0, false},
                      UsableCase{"SmallestSize", &NoChange, 145, 49, 8, 0, true},
                      UsableCase{"BelowSmallestWidth", &NoChange, 144, 49, 8, 0, false},
                      UsableCase{"BelowSmallestHeight", &NoChange, 145, 48, 8, 0, false},
                      UsableCase{"LargestSize", &NoChange, 8192, 8192, 8, 0, true},
                      UsableCase{"AboveLargestWidth", &NoChange, 8193, 2048, 8, 0, false},
                      UsableCase{"AboveLargestHeight", &NoChange, 4096, 8193, 8, 0, false},
                      // Compared as signed numbers: a width beyond 2^31 is negative.
                      UsableCase{"WidthAsNegative", &NoChange, 0x80000000u, 2048, 8, 0, false},
                      UsableCase{"TenBitNeeds444", &Only8Bit, 3840, 1920, 10, 0, false},
                      UsableCase{"EightBitNeedsNV12", &Only10Bit, 3840, 1920, 8, 0, false},
                      UsableCase{"TenBitWith444", &Only10Bit, 3840, 1920, 10, 0, true},
                      UsableCase{"NoFormats", &NoFormats, 3840, 1920, 8, 0, false},
                      UsableCase{"FormatCountFails", &FormatCountFails, 3840, 1920, 8, 0, false},
                      UsableCase{"FormatsFail", &FormatsFail, 3840, 1920, 8, 0, false},
                      UsableCase{"HugeFormatCount", &HugeFormatCount, 3840, 1920, 8, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Encoder ------------------------------------------------------------------

struct EncodedOutput {
  std::vector<HLXEncodedFrameInfo> infos;
  std::vector<std::string> data;
  // What CollectEncoded returns; a test sets it to see whether the value reaches the host.
  std::intptr_t result = 0;
};

// Uses the given size and not a terminator, since encoded data may contain zero bytes. Everything
// is copied during the call.
std::intptr_t CollectEncoded(const std::uint8_t* data, std::uint32_t size, const HLXEncodedFrameInfo* info,
                             void* user) {
  auto* out = static_cast<EncodedOutput*>(user);
  out->infos.push_back(*info);
  out->data.emplace_back(reinterpret_cast<const char*>(data), size);
  return out->result;
}

TEST_F(NVEncoder, MediaFoundationShapesAreNotSupported) {
  std::unique_ptr<HLXNVEncoder> encoder(HLXNVEncoder::CreateEncoder());
  // The host is loaded here, so these calls fail by design: this encoder is started with
  // InitializeOnDevice and fed with EncodeFrame, not with samples.
  EXPECT_FALSE(encoder->Initialize(HevcParam(), nullptr, nullptr));
  EXPECT_FALSE(encoder->Encode(0, nullptr));
  std::shared_ptr<hlx::mf::MediaBuffer> buffer;
  EXPECT_EQ(encoder->CreateInputBuffer(buffer), hlx::mf::E_FAIL);
  std::shared_ptr<hlx::mf::Sample> sample;
  EXPECT_EQ(encoder->CreateInputSample(buffer, 0, sample), hlx::mf::E_FAIL);
}

TEST_F(NVEncoder, RecordBeforeThePresetHoldsTheFixedValues) {
  std::unique_ptr<HLXNVEncoder> encoder(HLXNVEncoder::CreateEncoder());
  EncodedOutput out;
  ASSERT_TRUE(encoder->InitializeOnDevice(0, HevcParam(), &CollectEncoded, &out));
  // The configuration record as the host saw it when the preset was requested. The frame rate at
  // offsets 32 and 36 is still 0 at this point; the test of the finished record finds it filled
  // in.
  const std::uint8_t* r = host().atPreset;
  EXPECT_EQ(0, std::memcmp(r + 0, gpuenc::NV_ENC_CODEC_HEVC_GUID.bytes, 16));
  EXPECT_EQ(0, std::memcmp(r + 16, gpuenc::NV_ENC_PRESET_P7_GUID.bytes, 16));
  EXPECT_EQ(0, std::memcmp(r + 40, gpuenc::NV_ENC_HEVC_PROFILE_FREXT_GUID.bytes, 16));
  // Pairs of byte offset and expected 32-bit value. Offsets 220, 228 and 229 are single bytes and
  // are checked separately.
  const std::pair<std::size_t, std::uint32_t> fields[] = {
      {32, 0}, {36, 0}, {56, 1}, {60, 0}, {80, 0}, {156, 1}, {172, 5}, {180, 2}, {184, 2}, {188, 2}, {192, 1},
      {200, 3}, {204, 2}, {208, 1}, {212, 0}, {216, 0}, {224, 5}, {232, 2}, {236, 2}, {240, 2}, {244, 4}};
  for (auto [offset, value] : fields) EXPECT_EQ(At32(r, offset), value) << "offset " << offset;
  EXPECT_EQ(r[220], 0);
  EXPECT_EQ(r[228], 0);
  EXPECT_EQ(r[229], 0);
  // Everything else is zero.
  std::vector<bool> listed(256, false);
  // The first 56 bytes are the three GUIDs at 0, 16 and 40 and the two words at 32 and 36, all
  // checked above.
  for (std::size_t i = 0; i < 56; ++i) listed[i] = true;
  for (auto [offset, value] : fields) for (std::size_t i = 0; i < 4; ++i) listed[offset + i] = true;
  for (std::size_t i : {220, 228, 229}) listed[i] = true;
  // Looking at the remaining bytes catches a value written to a wrong offset, which the list of
  // known fields alone would miss.
  for (std::size_t i = 0; i < 256; ++i) {
    if (!listed[i]) { EXPECT_EQ(r[i], 0) << "byte " << i; }
  }
}

struct ConfigCase {
  const char* name;
  std::uint32_t bitDepth, nvencMode, gopSize, bFrames, height;
  std::int32_t mode;            // preset mode asked for
  // Each name gives the byte offset in the record where the value is expected.
  std::uint32_t at56, at60, at80, at204, at216;
  std::int32_t inputFormat;
};

class NVEncoderConfig : public NVEncoder, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(NVEncoderConfig, FillsTheRecordAfterThePreset) {
  const ConfigCase& c = GetParam();
  host().presetGopLength = 250;  // what the preset leaves at the GOP length
  HLXH264EncodeParam param = HevcParam();
  param.bitDepth = c.bitDepth;
  param.nvencMode = c.nvencMode;
  // Expected at offset 80 when the alternative mode is selected; otherwise that field must stay 0.
  param.nvencModeValue = 123456789;
  param.gopSize = c.gopSize;
  param.bFrames = c.bFrames;
  param.height = c.height;
  param.frameRateNum = 60000;
  param.frameRateDen = 1001;
  param.fullRange = 1;
  param.colorPrimaries = 9;
  param.transferCharacteristics = 16;
  param.matrixCoefficients = 9;
  std::unique_ptr<HLXNVEncoder> encoder(HLXNVEncoder::CreateEncoder());
  EncodedOutput out;
  // Device 1 instead of 0, so that a device number that is not passed on is noticed.
  ASSERT_TRUE(encoder->InitializeOnDevice(1, param, &CollectEncoded, &out));
  EXPECT_EQ(host().presetMode, c.mode);
  EXPECT_EQ(host().openGpu, 1u);
  EXPECT_EQ(host().openWidth, 3840u);
  EXPECT_EQ(host().openHeight, c.height);
  EXPECT_EQ(host().openFormat, c.inputFormat);
  // The record as handed to the open call, after the preset and the parameters have been applied.
  const std::uint8_t* r = host().atOpen;
  EXPECT_EQ(At32(r, 32), 60000u);
  EXPECT_EQ(At32(r, 36), 1001u);
  // An all-intra stream keeps the preset's 250; any other GOP size replaces it.
  EXPECT_EQ(At32(r, 56), c.at56);
  // 0 for all intra, otherwise the number of B frames plus one: 2 B frames give 3.
  EXPECT_EQ(At32(r, 60), c.at60);
  EXPECT_EQ(At32(r, 80), c.at80);
  EXPECT_EQ(At32(r, 204), c.at204);
  EXPECT_EQ(At32(r, 212), 3u);
  // The expected values fit height / 256 in whole numbers, rounded up to an even number: 1920
  // gives 7 and then 8, 2880 gives 11 and then 12, 1080 gives 4, 255 gives 0.
  EXPECT_EQ(At32(r, 216), c.at216);
  EXPECT_EQ(r[220], 1);
  EXPECT_EQ(At32(r, 224), 5u);
  EXPECT_EQ(r[228], 1);
  EXPECT_EQ(r[229], 1);
  EXPECT_EQ(At32(r, 232), 9u);
  EXPECT_EQ(At32(r, 236), 16u);
  EXPECT_EQ(At32(r, 240), 9u);
  EXPECT_EQ(At32(r, 244), 4u);
}

// The preset mode depends on depth and nvencMode: 10 bits give 1, or 3 for the alternative, and 8
// bits give -1, or 6. The low byte of 0x101 is 1 and selects the alternative; the low byte of
// 0x100 is 0 and does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, NVEncoderConfig,
    ::testing::Values(
        // name, depth, nvencMode, gop, bFrames, height, mode, @56, @60, @80, @204, @216, format
        ConfigCase{"TenBitAllIntra", 10, 0, 1, 0, 1920, 1, 250, 0, 0, 2, 8, 0x100000},
        ConfigCase{"TenBitAlternative", 10, 0x101, 15, 0, 1920, 3, 15, 1, 123456789, 2, 8, 0x100000},
        ConfigCase{"EightBitTwoBFrames", 8, 0, 30, 2, 1920, -1, 30, 3, 0, 0, 8, 1},
        ConfigCase{"EightBitAlternative", 8, 1, 30, 1, 1920, 6, 30, 2, 123456789, 0, 8, 1},
        // Only the low byte selects the alternative mode.
        ConfigCase{"HighBitsOfTheModeIgnored", 8, 0x100, 1, 0, 1920, -1, 250, 0, 0, 0, 8, 1},
        ConfigCase{"Height2160", 8, 0, 1, 0, 2160, -1, 250, 0, 0, 0, 8, 1},
        ConfigCase{"Height2880RoundsUpToEven", 8, 0, 1, 0, 2880, -1, 250, 0, 0, 0, 12, 1},
        ConfigCase{"Height1080", 8, 0, 1, 0, 1080, -1, 250, 0, 0, 0, 4, 1},
        ConfigCase{"Height255", 8, 0, 1, 0, 255, -1, 250, 0, 0, 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NVEncoder, InitializeFailures) {
  struct Case {
    const char* name;
    std::uint32_t bitDepth, gopSize, bFrames;
    bool presetResult;
    // Any value but 0 makes the open call fail.
    int openResult;
    // The call counts show how far each case gets. Three B frames are refused between preset and
    // open, twelve bits before the preset.
    int presetCalls, openCalls;
  } cases[] = {
      {"ThreeBFramesFailAfterThePreset", 8, 30, 3, true, 0, 1, 0},
      {"ThreeBFramesIgnoredWhenAllIntra", 8, 1, 3, true, 0, 1, 1},
      {"TwelveBits", 12, 1, 0, true, 0, 0, 0},
      {"PresetRefused", 8, 1, 0, false, 0, 1, 0},
      {"OpenRefused", 8, 1, 0, true, 7, 1, 1},
  };
  for (const Case& c : cases) {
    reset_();
    host().presetResult = c.presetResult;
    host().openResult = c.openResult;
    HLXH264EncodeParam param = HevcParam();
    param.bitDepth = c.bitDepth;
    param.gopSize = c.gopSize;
    param.bFrames = c.bFrames;
    std::unique_ptr<HLXNVEncoder> encoder(HLXNVEncoder::CreateEncoder());
    EncodedOutput out;
    // The one case that succeeds: with a GOP size of 1 the number of B frames is not looked at.
    const bool expected = std::string(c.name) == "ThreeBFramesIgnoredWhenAllIntra";
    EXPECT_EQ(encoder->InitializeOnDevice(0, param, &CollectEncoded, &out), expected) << c.name;
    EXPECT_EQ(host().presetCalls, c.presetCalls) << c.name;
    EXPECT_EQ(host().openCalls, c.openCalls) << c.name;
    encoder->Close();
    // Close reaches the host only after a successful open.
    EXPECT_EQ(host().closeCalls, expected ? 1 : 0) << c.name;
    encoder.reset();
    EXPECT_EQ(host().created, 1) << c.name;
    // The host object exists in all these cases, even where initialization fails, and has been
    // freed once the encoder is gone.
    EXPECT_EQ(host().freed, 1) << c.name;
  }
}

class NVEncoderOpen : public NVEncoder {
 protected:
  void SetUp() override {
    // The reset comes first, so that the opening below is done on a fresh host and its callback
    // stays in place.
    NVEncoder::SetUp();
    encoder_.reset(HLXNVEncoder::CreateEncoder());
    HLXH264EncodeParam param = HevcParam();
    param.frameRateNum = 30000;
    param.frameRateDen = 1001;
    ASSERT_TRUE(encoder_->InitializeOnDevice(0, param, &CollectEncoded, &out_));
  }
  // One output of the host, as it would deliver it.
  std::intptr_t Output(std::int64_t frameValue, std::int32_t pictureType, const char* bytes = "ab") {
    // Calls the callback that the encoder registered when it opened, so it needs a successful
    // InitializeOnDevice. The bytes are lent for the call, and the size leaves out the terminator.
    gpuenc::OutputRecord record{};
    record.frameValue = frameValue;
    record.pictureType = pictureType;
    record.data = reinterpret_cast<const std::uint8_t*>(bytes);
    record.size = static_cast<std::uint32_t>(std::strlen(bytes));
    return host().callback(&record, host().context);
  }
  std::unique_ptr<HLXNVEncoder> encoder_;
  EncodedOutput out_;
};

TEST_F(NVEncoderOpen, OutputsTakeTheQueuedNumbersInOrder) {
  int picture = 0;
  // The number 40 goes into a queue inside the encoder. The host is given the picture and some
  // fixed words, but not this number.
  ASSERT_TRUE(encoder_->EncodeFrame(40, &picture, 0));
  EXPECT_EQ(host().encode.words[0], reinterpret_cast<std::uintptr_t>(&picture));
  EXPECT_EQ(host().encode.words[1], 1u);
  EXPECT_EQ(host().encode.words[2], 0u);
  EXPECT_EQ(host().encode.words[3], 0u);
  ASSERT_TRUE(encoder_->EncodeFrame(41, &picture, 0));
  out_.result = 99;
  EXPECT_EQ(Output(0, 3, "idr"), 99);  // the callback's result goes back to the host
  EXPECT_EQ(Output(1, 0), 99);
  ASSERT_EQ(out_.infos.size(), 2u);
  EXPECT_EQ(out_.data[0], "idr");
  EXPECT_EQ(out_.infos[0].frameNumber, 40);
  EXPECT_EQ(out_.infos[0].time, 0);
  EXPECT_EQ(out_.infos[1].frameNumber, 41);
  // Number and time have different sources. The number is the oldest in the queue, here 41; the
  // time is the host's frame value times the frame rate denominator, 1 * 1001.
  EXPECT_EQ(out_.infos[1].time, 1001);
  EXPECT_EQ(out_.infos[1].frameRateDen, 1001u);
  EXPECT_EQ(out_.infos[1].frameRateNum, 30000u);
}

TEST_F(NVEncoderOpen, FailedSubmissionsTakeTheirNumberBack) {
  int picture = 0;
  host().encodeResult = 1;
  // A failed call must take 7 out of the queue again, and the failed drain its 8. If either
  // stayed, the output below would be labelled with it instead of 9.
  EXPECT_FALSE(encoder_->EncodeFrame(7, &picture, 0));
  host().endStreamResult = 1;
  EXPECT_FALSE(encoder_->Drain(true, 8));
  host().encodeResult = 0;
  host().endStreamResult = 0;
  ASSERT_TRUE(encoder_->EncodeFrame(9, &picture, 0));
  Output(0, 3);
  ASSERT_EQ(out_.infos.size(), 1u);
  EXPECT_EQ(out_.infos[0].frameNumber, 9);
}

TEST_F(NVEncoderOpen, AnOutputWithNothingQueuedIsDeliveredWithoutANumber) {
  // No picture was submitted, so there is no number to take. The output is passed on with -1, and
  // its time still follows from the frame value.
  Output(5, 2, "late");
  ASSERT_EQ(out_.infos.size(), 1u);
  EXPECT_EQ(out_.infos[0].frameNumber, -1);
  EXPECT_EQ(out_.infos[0].time, 5 * 1001);
  EXPECT_EQ(out_.data[0], "late");
  // The queue stays usable afterwards.
  int picture = 0;
  ASSERT_TRUE(encoder_->EncodeFrame(3, &picture, 0));
  Output(6, 0);
  EXPECT_EQ(out_.infos[1].frameNumber, 3);
}

TEST_F(NVEncoderOpen, PictureTypesOutsideZeroToThreeAreUnknown) {
  // Pairs of the host's picture type and the type reported. 0 to 3 pass unchanged; anything below
  // or above becomes -1.
  const std::pair<std::int32_t, std::int32_t> types[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, -1}, {-2, -1}, {255, -1}};
  for (auto [given, expected] : types) {
    Output(0, given);
    EXPECT_EQ(out_.infos.back().pictureType, expected) << given;
  }
}

TEST_F(NVEncoderOpen, DrainAndFlushEndTheStream) {
  // A framed drain sends 1 in the first word and queues its number, like a picture. With false the
  // word is 0 and no number is queued.
  ASSERT_TRUE(encoder_->Drain(true, 12));
  EXPECT_EQ(host().endStream.words[0], 1u);
  ASSERT_TRUE(encoder_->Drain(false, 13));
  EXPECT_EQ(host().endStream.words[0], 0u);
  host().endStreamResult = 5;
  // Flush returns the host's result as it is, where Drain turns it into true or false.
  EXPECT_EQ(encoder_->Flush(21, 22), 5);
  EXPECT_EQ(host().endStream.words[0], 0u);
  EXPECT_EQ(host().endStream.words[1], 21u);
  EXPECT_EQ(host().endStream.words[2], 22u);
  EXPECT_FALSE(encoder_->Drain(false, 0));
  Output(0, 3);
  EXPECT_EQ(out_.infos[0].frameNumber, 12);  // only the framed drain queued a number
  // Two drains, the flush and the refused drain: a refused call has reached the host as well.
  EXPECT_EQ(host().endStreamCalls, 4);
}

TEST_F(NVEncoderOpen, CloseOnceAndTheDestructorFreesTheHostWithoutClosing) {
  encoder_->Close();
  // The second call must not reach the host again.
  encoder_->Close();
  EXPECT_EQ(host().closeCalls, 1);
  // Destroyed before the reset, so that freeing this host is not counted in the second half of the
  // test.
  encoder_.reset();
  reset_();
  encoder_.reset(HLXNVEncoder::CreateEncoder());
  ASSERT_TRUE(encoder_->InitializeOnDevice(0, HevcParam(), &CollectEncoded, &out_));
  // Destroyed without Close: the host object is freed, but no close call is made on its behalf.
  encoder_.reset();
  EXPECT_EQ(host().closeCalls, 0);
  EXPECT_EQ(host().freed, 1);
}

TEST_F(NVEncoderOpen, SurfaceOperationsPassTheirWordsToTheHost) {
  char a = 0, b = 0;
  void* out = nullptr;
  std::uint32_t pitch = 0;
  // The scripted host answers with the address of its own state, which makes the returned pointer
  // easy to recognize.
  EXPECT_EQ(encoder_->AcquireInputSurface(&pitch, 3840, 1920), static_cast<void*>(&host()));
  EXPECT_EQ(pitch, 4096u);
  EXPECT_EQ(host().surfaceOp, 12);
  EXPECT_EQ(host().surface.words[1], 3840u);
  EXPECT_EQ(host().surface.words[2], 1920u);
  // Pairs the host's operation number with the method that should cause it. The lambdas capture
  // nothing, so they convert to plain function pointers, and methods with different parameters fit
  // one table.
  struct Op {
    int hostOp;
    bool (*call)(HLXNVEncoder&, void*, void*, void**);
  } ops[] = {
      {15, [](HLXNVEncoder& e, void* d, void* s, void**) { return e.SurfaceTransfer1(d, s, 100); }},
      {16, [](HLXNVEncoder& e, void* d, void* s, void**) { return e.SurfaceTransfer2(d, s, 100); }},
      {17, [](HLXNVEncoder& e, void* d, void* s, void**) { return e.SurfaceTransfer3(d, s, 100); }},
      {18, [](HLXNVEncoder& e, void*, void*, void** p) { return e.AllocateSurfaceBuffer(p, 100, 0); }},
      {19, [](HLXNVEncoder& e, void* d, void*, void**) { return e.FreeSurfaceBuffer(d, 0, 0); }},
  };
  for (const Op& op : ops) {
    host().surfaceResult = 0;
    EXPECT_TRUE(op.call(*encoder_, &a, &b, &out)) << op.hostOp;
    EXPECT_EQ(host().surfaceOp, op.hostOp);
    // Any result but 0 has to come back as false.
    host().surfaceResult = 2;
    EXPECT_FALSE(op.call(*encoder_, &a, &b, &out)) << op.hostOp;
  }
  // The loop leaves the result at 2, which would make the next transfer fail.
  host().surfaceResult = 0;
  ASSERT_TRUE(encoder_->SurfaceTransfer1(&a, &b, 77));
  EXPECT_EQ(host().surface.words[0], reinterpret_cast<std::uintptr_t>(&a));
  EXPECT_EQ(host().surface.words[1], reinterpret_cast<std::uintptr_t>(&b));
  EXPECT_EQ(host().surface.words[2], 77u);
}

TEST_F(NVEncoderOpen, QuerySurfaceNamesTheImageFormat) {
  // Host format, then the image format expected. Format 3 has no counterpart, so the variable must
  // keep the 42 it starts with.
  const std::pair<std::int32_t, std::uint32_t> formats[] = {{1, 5}, {0x100000, 7}, {3, 42}};
  char surface = 0;
  for (auto [hostFormat, imageFormat] : formats) {
    host().lockFormat = hostFormat;
    std::uint32_t format = 42;
    // On success the surface passed in is returned, and the last number of the call arrives in
    // word 3.
    EXPECT_EQ(encoder_->QuerySurface(&surface, 1, 2, 3, &format), &surface);
    EXPECT_EQ(format, imageFormat) << hostFormat;
    EXPECT_EQ(host().surfaceOp, 20);
    EXPECT_EQ(host().surface.words[3], 3u);
  }
}

TEST_F(NVEncoder, OperationsBeforeInitializationFail) {
  std::unique_ptr<HLXNVEncoder> encoder(HLXNVEncoder::CreateEncoder());
  std::uint32_t pitch = 0;
  int picture = 0;
  void* buffer = nullptr;
  std::uint32_t format = 0;
  EXPECT_FALSE(encoder->EncodeFrame(0, &picture, 0));
  EXPECT_EQ(encoder->AcquireInputSurface(&pitch, 1, 1), nullptr);
  EXPECT_FALSE(encoder->SurfaceTransfer1(&picture, &picture, 1));
  EXPECT_FALSE(encoder->AllocateSurfaceBuffer(&buffer, 1));
  EXPECT_FALSE(encoder->Drain(true, 0));
  // Flush reports success as 0, so failure here is any other value, while the other calls give
  // false or null.
  EXPECT_NE(encoder->Flush(), 0);
  EXPECT_EQ(encoder->QuerySurface(nullptr, 0, 0, 0, &format), nullptr);
  encoder->Close();
  // Creating the encoder object and calling its methods must not create a host; that is left to
  // InitializeOnDevice.
  EXPECT_EQ(host().created, 0);
}

}  // namespace
