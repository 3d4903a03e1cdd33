// The stabilisation forwards of the transform library and its objects,
// against a stand-in of the stabilisation parameter creation.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "libs/optra/dll/HLXOptraDLL.h"
#include "libs/optra/dll/tests/OptraTestSupport.h"
#include "platform/text/Text.h"

namespace hlx::optra::test {
namespace {

// The clip's stabilisation data as a test sets it.
struct StabScript {
  std::map<std::int32_t, bool> supported;   // mode: the clip can be stabilised
  std::map<std::int32_t, bool> params;      // mode: its side-car holds a set
  std::map<std::int64_t, std::array<double, 3>> angles;
  std::map<std::int64_t, std::array<double, 3>> motion;
  std::uint8_t enabled = 0;
  std::int32_t mode = 0;
  std::int32_t variant = 0;
  std::vector<std::string> calls;
};

// Points at the running test's script. FakeStabiliser uses it unchecked, so its methods may only
// be called between SetUp and TearDown; the two mode services below test it for null first.
StabScript* g_script = nullptr;

// Keeps no state of its own: each instance reads and writes the one script, so whatever an object
// under test sets can be checked there after the call.
class FakeStabiliser final : public HLXOptraStabiliser {
 public:
  // The map's operator[] adds a missing mode as false, so a mode the test never mentioned counts
  // as unsupported.
  bool IsModeSupported(std::int32_t m) override { return g_script->supported[m]; }
  bool HasModeParams(std::int32_t m) override { return g_script->params[m]; }
  bool SetEnabled(std::uint8_t on) override {
    g_script->enabled = on;
    return true;
  }
  std::uint8_t IsEnabled() override { return g_script->enabled; }
  bool SetMode(std::int32_t m) override {
    g_script->mode = m;
    return true;
  }
  void PrepareVariant(std::int32_t v) override { g_script->variant = v; }
  std::int32_t GetVariant() override { return g_script->variant; }
  std::uint32_t GetModeEntryCount(std::int32_t m) override { return g_script->params[m] ? 300 : 0; }
  // Logs the call as text, "load 1 report" with the flag and "load 1" without it, and succeeds
  // even when the script holds no set for the mode.
  bool LoadStabParams(std::int32_t m, bool report) override {
    g_script->calls.push_back("load " + std::to_string(m) + (report ? " report" : ""));
    return true;
  }
  // The mode is ignored and only the frame number is looked up. A frame that is not in the script
  // returns false and leaves out as it was, which is how the tests get a frame without angles.
  bool GetStabAngles(std::int32_t, std::int64_t frame, double out[3]) override {
    auto it = g_script->angles.find(frame);
    if (it == g_script->angles.end()) return false;
    std::copy(it->second.begin(), it->second.end(), out);
    return true;
  }
  bool GetCorrectedMotion(std::int32_t, std::int64_t frame, double out[3]) override {
    auto it = g_script->motion.find(frame);
    if (it == g_script->motion.end()) return false;
    std::copy(it->second.begin(), it->second.end(), out);
    return true;
  }
  bool WriteStabAngleFiles() override {
    g_script->calls.push_back("angle files");
    return true;
  }
};

// The two interfaces are separate bases, so getting from one to the other takes a real conversion;
// LibraryForwards compares against a static_cast to each.
class FakeCreator final : public HLXStabParamCreatorIF, public HLXStabParamCreatorIFEx {};

FakeCreator g_creator;
// Counts creations over the whole process, as no fixture resets it.
int g_creatorMade = 0;

// The entries are matched by position. The third (has a set) and fourth (can be stabilised) have
// the same signature, so swapping them would still compile and only exchange their answers. The
// first says yes only to a null fourth argument, which tells the plain initialisation from the Ex
// one. The last makes a new stabiliser per call and keeps no pointer to it.
const HLXOptraStabServices kServices = {
    [](const char16_t*, const char16_t*, const char16_t*, const char16_t* lut) { return lut == nullptr; },
    []() -> HLXStabParamCreatorIF* {
      ++g_creatorMade;
      return &g_creator;
    },
    [](const char16_t*, std::int32_t mode) { return g_script != nullptr && g_script->params[mode]; },
    [](const char16_t*, std::int32_t mode) { return g_script != nullptr && g_script->supported[mode]; },
    [](const BasicCommonInfo& common, const BasicVideoInfo&) { return std::to_string(common.lensId) + ".5"; },
    [](const char16_t*) -> HLXOptraStabiliser* { return new FakeStabiliser; },
};

class StabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script is in place before the services are registered, so no service can run without
    // one; TearDown goes the other way round. Objects made in a test body are locals and are gone
    // before TearDown clears the pointer.
    g_script = &script;
    SetOptraStabServices(&kServices);
  }
  void TearDown() override {
    SetOptraStabServices(nullptr);
    g_script = nullptr;
  }
  StabScript script;
};

TEST_F(StabTest, LibraryForwards) {
  EXPECT_TRUE(HLXOptraDLL::InitializeStabParamCreator(u"/a", u"/b", u"/c"));
  // The false answer is the evidence that the fourth path reached the service, since the fake
  // refuses anything but null there.
  EXPECT_FALSE(HLXOptraDLL::InitializeStabParamCreatorEx(u"/a", u"/b", u"/c", u"/luts"));
  HLXStabParamCreatorIF* creator = HLXOptraDLL::GetCreator();
  EXPECT_EQ(creator, static_cast<HLXStabParamCreatorIF*>(&g_creator));
  EXPECT_EQ(HLXOptraDLL::GetCreator(), creator);
  // Two GetCreator calls must lead to one creation: the library has to keep the creator, not ask
  // for it each time.
  EXPECT_EQ(g_creatorMade, 1);
  EXPECT_EQ(HLXOptraDLLEx::GetStabParamCreatorIFEx(creator), static_cast<HLXStabParamCreatorIFEx*>(&g_creator));
  EXPECT_EQ(HLXOptraDLLEx::GetStabParamCreatorIFEx(nullptr), nullptr);

  script.params[1] = true;
  script.params[3] = true;
  EXPECT_TRUE(HLXOptraDLL::HasOptraParam(u"/m/clip.MP4"));
  EXPECT_TRUE(HLXOptraDLL::HasOptraParamEx(u"/m/clip.MP4", StabParamMode_3));
  EXPECT_FALSE(HLXOptraDLL::HasOptraParamEx(u"/m/clip.MP4", StabParamMode_2));
  // The script would say yes for 0 and 4, so the two refusals below can only come from the
  // library's own check of the mode.
  script.params[0] = script.params[4] = true;  // never asked
  EXPECT_FALSE(HLXOptraDLL::HasOptraParamEx(u"/m/clip.MP4", StabParamMode_None));
  EXPECT_FALSE(HLXOptraDLL::HasOptraParamEx(u"/m/clip.MP4", StabParamMode(4)));

  script.supported[2] = true;
  EXPECT_TRUE(HLXOptraDLL::IsStabCompatibleEx(u"/m/clip.MP4", StabParamMode_2));
  EXPECT_FALSE(HLXOptraDLL::IsStabCompatibleEx(u"/m/clip.MP4", StabParamMode_1));
  BasicCommonInfo common;
  common.lensId = 2;
  // The fake builds its answer from the lens id, 2 followed by ".5", so the text shows that the
  // caller's common information arrived.
  EXPECT_EQ(HLXOptraDLLEx::GetRollingShutterDelay(common, BasicVideoInfo()), "2.5");
}

TEST_F(StabTest, NothingRegisteredAnswersNo) {
  // Takes back what SetUp registered. With the services in place InitializeStabParamCreator would
  // succeed and the delay would be "0.5" for a lens id of 0, not empty.
  SetOptraStabServices(nullptr);
  EXPECT_FALSE(HLXOptraDLL::InitializeStabParamCreator(u"/a", u"/b", u"/c"));
  EXPECT_FALSE(HLXOptraDLL::HasOptraParam(u"/m/clip.MP4"));
  EXPECT_EQ(HLXOptraDLLEx::GetRollingShutterDelay(BasicCommonInfo(), BasicVideoInfo()), "");
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  EXPECT_EQ(t->IsStabCompatible(StabParamMode_1), 0u);
  EXPECT_FALSE(t->SetStabParamMode(StabParamMode_1));
  EXPECT_EQ(t->GetStabEnabled(), 0);
  EXPECT_FALSE(dynamic_cast<HLXOptraImpl*>(t.get())->GetOptraIFEx()->WriteStabAngleFiles());
}

TEST_F(StabTest, ObjectModes) {
  FakeClipSource source = LensOneStill();
  source.facts.canStabilise[1] = true;  // kind 2
  auto t = MakeObject(source);
  // No mode has been set yet and the script is still empty, so this 2 comes from the clip's facts:
  // entry 1 of canStabilise stands for mode 2.
  EXPECT_EQ(t->GetStabParamMode(), 2);
  script.supported[1] = true;
  EXPECT_EQ(t->IsStabCompatible(StabParamMode_1), 0x80000000u);  // supported, no side-car data
  script.params[1] = true;
  // The top bit says that the mode is supported and the lowest that side-car data exists, so both
  // together give 0x80000001. The call must also reach the stabiliser with the report flag set.
  EXPECT_EQ(t->LoadStabParamMode(StabParamMode_1), 0x80000001u);
  EXPECT_EQ(script.calls.back(), "load 1 report");
  EXPECT_EQ(t->IsStabCompatible(StabParamMode_3), 0u);
  // Neither refused mode may disturb the choice that follows; mode 3 is refused because the script
  // does not support it.
  EXPECT_FALSE(t->SetStabParamMode(StabParamMode_None));
  EXPECT_FALSE(t->SetStabParamMode(StabParamMode_3));
  EXPECT_TRUE(t->SetStabParamMode(StabParamMode_1));
  EXPECT_EQ(script.mode, 1);
  EXPECT_EQ(t->GetStabFrameCount(StabParamMode_1), 300u);
  t->SetStabCorrectionParam(2);
  EXPECT_EQ(t->GetStabCorrectionParam(), 2);
  // This overload asks an existing object instead of opening a clip by its path.
  EXPECT_TRUE(HLXOptraDLL::IsStabCompatibleEx(t.get(), StabParamMode_1));
  EXPECT_FALSE(HLXOptraDLL::IsStabCompatibleEx(t.get(), StabParamMode_None));
}

TEST_F(StabTest, StabilisedFramesUseTheFramesMap) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  auto& impl = *dynamic_cast<HLXOptraImpl*>(t.get());
  // Has to come before KitSetUp, which loads and selects mode 1 but ignores whether that worked;
  // set later, the mode would go unselected without any failure here.
  script.supported[1] = script.params[1] = true;
  ASSERT_TRUE(KitSetUp(*t, 0));
  // KitSetUp ends with stabilisation switched off, so it is switched on afterwards and the
  // parameters are applied a second time.
  t->SetStabEnabled(1);
  ASSERT_TRUE(t->ApplyParameters());
  // Angles are in thousandths of a degree: 20000 / 1000 = 20.
  script.angles[5] = {20000, 0, 0};  // 20 degrees of pan
  script.motion[5] = {0, 0, 0};
  const EyeColours colours{{200, 100, 50}, {20, 60, 220}};
  const auto frame = MakeEyeFrame(0, kFrameWidth, kFrameHeight, 3 * kFrameWidth, colours);
  std::vector<std::uint8_t> still(3 * kFrameWidth * kFrameHeight), turned(still.size()), missing(still.size());
  // Frame -1 stands for no particular frame, so this conversion uses map A and the map count below
  // stays 0.
  ASSERT_TRUE(t->ConvertBufferWithLayout(frame.data(), still.data(), eStereoscopicImage_Single, -1));
  HLXOptraTiming mapTiming, conversion;
  impl.GetTimings(mapTiming, conversion);
  EXPECT_EQ(mapTiming.count, 0u);
  ASSERT_TRUE(t->ConvertBufferWithLayout(frame.data(), turned.data(), eStereoscopicImage_Single, 5));
  impl.GetTimings(mapTiming, conversion);
  EXPECT_EQ(mapTiming.count, 1u);
  // The counts add up over calls: one map for frame 5, but two conversions, frame -1 and frame 5.
  EXPECT_EQ(conversion.count, 2u);
  EXPECT_NE(turned, still);
  // A frame without angles converts through map A.
  ASSERT_TRUE(t->ConvertBufferWithLayout(frame.data(), missing.data(), eStereoscopicImage_Single, 6));
  EXPECT_EQ(missing, still);
  // The pointer follows the frame's angles, and needs them.
  double x0, y0, x5, y5;
  ASSERT_TRUE(t->ConvertPointerCoordinates(-1, 20, 32, x0, y0));
  ASSERT_TRUE(t->ConvertPointerCoordinates(5, 20, 32, x5, y5));
  EXPECT_NE(x0, x5);
  // Unlike the image conversion, which falls back to map A for frame 6, the pointer conversion
  // fails when the angles are missing.
  EXPECT_FALSE(t->ConvertPointerCoordinates(6, 20, 32, x5, y5));
  EXPECT_TRUE(impl.WriteStabAngleFiles());
  EXPECT_EQ(script.calls.back(), "angle files");

  // The frame's map as a file: six little-endian words, then the elements.
  std::string pattern = (std::filesystem::temp_directory_path() / "optra-map-XXXXXX").string();
  // mkstemp writes the chosen name over the X characters, so it needs a writable buffer, and
  // pattern is the real path from here on. It also creates the file, which is closed so that the
  // writer can open it itself.
  const int fd = ::mkstemp(pattern.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_FALSE(impl.WriteCoordinateMap(text::Utf8ToUtf16(pattern).c_str(), 6));  // no angles: untouched
  ASSERT_TRUE(impl.WriteCoordinateMap(text::Utf8ToUtf16(pattern).c_str(), 5));
  std::ifstream file(pattern, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ::unlink(pattern.c_str());
  // Six words of four bytes make 24; stopping here keeps the memcpy below from reading past a
  // short file.
  ASSERT_GE(bytes.size(), 24u);
  std::uint32_t header[6];
  std::memcpy(header, bytes.data(), sizeof header);
  // Map B is still the one for frame 5, the last frame written, so the header can be compared with
  // it.
  const HLXCoordinateMap* mapB = impl.GetMapB();
  ASSERT_NE(mapB, nullptr);
  EXPECT_EQ(header[0], 1u);  // a mini map
  EXPECT_EQ(header[1], 16u);
  EXPECT_EQ(header[2], kFrameWidth);
  EXPECT_EQ(header[3], kFrameHeight);
  EXPECT_EQ(header[4], mapB->GetGridWidth());
  EXPECT_EQ(header[5], mapB->GetGridHeight());
  // Exact equality also rules out padding or trailing bytes after the elements.
  EXPECT_EQ(bytes.size(), 24 + mapB->ElementBytes());
}

}  // namespace
}  // namespace hlx::optra::test
