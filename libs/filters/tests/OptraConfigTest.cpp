// The Optra settings: the record's defaults, the output size rules and the
// replays into the transform, as recorded call sequences.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/OptraConfig.h"
#include "libs/filters/tests/RecordingOptra.h"

using namespace tvrflts;
using tvrflts::testing::RecordingOptra;
using Calls = std::vector<std::string>;

namespace {

// Checks the Optra settings by comparing numbers and recorded calls, with no real image transform
// involved. A test builds an OptraConfig from a setting and an input size, hands it a
// RecordingOptra, triggers a setter or a replay, and compares the recorded strings. The comparison
// covers order and count, so an added, dropped or moved call fails. Before a transform is set, the
// config stores values and sends nothing, and several tests rely on that to show what is stored
// and what is sent.
constexpr std::uint32_t kUsable = 0x80000001u;

TEST(OptraSetting, DefaultsOfTheKitRecord) {
  const VROptraSetting s;
  EXPECT_EQ(s.inputPixelFormat, 0);
  EXPECT_EQ(s.decodeLevel, 1u);
  EXPECT_EQ(s.outputKind, 3);
  EXPECT_EQ(s.manualCorrection, (std::array<std::int32_t, 3>{0, 0, 0}));
  EXPECT_EQ(s.adjustParams, OptraAdjustParams{});
  // A status of -1 differs from the 0 of a finished calibration and from the failure code used
  // further down, so an untouched record can be told from both.
  EXPECT_EQ(s.calibrationStatus, -1);
  EXPECT_EQ(s.calibrationQuality, (std::array<double, 4>{-1.0, -1.0, -1.0, -1.0}));
  EXPECT_TRUE(s.calibrationCorrection);
  EXPECT_TRUE(s.lensMask);
  EXPECT_FALSE(s.stabilisationEnabled);
  // Correction and mode have real defaults although stabilisation is off. A full replay still
  // sends them when the data is usable, followed by SetStabEnabled(0).
  EXPECT_EQ(s.stabilisationCorrection, 1);
  EXPECT_EQ(s.stabilisationMode, 2);
  EXPECT_EQ(s.stereoscopicImageType, 0);
  EXPECT_TRUE(s.lensImageAdjustState);
  EXPECT_FALSE(s.autoTiltCorrection);
  EXPECT_FALSE(s.autoRollCorrection);
  EXPECT_FALSE(s.widthInStepsOf128);
  EXPECT_EQ(s.squareOutput, 0);
  const OptraCalibResult neutral;
  EXPECT_EQ(neutral.status, -1);
  EXPECT_EQ(neutral.values[3], -1.0);
}

TEST(OptraConfigSize, OutputSizeRules) {
  struct Row {
    std::uint32_t inputWidth, inputHeight, level;
    // The output kind and the stereoscopic type. In this table the type sets the shape of the
    // picture for kinds 4 and 5.
    std::int32_t kind, type;
    bool square, steps128;
    std::uint32_t width, height;
    // Three bytes per output pixel with no padding: 5632 * 2816 * 3 = 47579136.
    std::uint64_t bytes;
    // The scaled input size is the input divided by the level, so 5760 at level 3 gives 1920. The
    // mode equals the type for kinds 4 and 5; the other kinds here give 1, or 100 for a square
    // picture.
    std::uint32_t scaledWidth, scaledHeight, mode;
  };
  // Widths are cut down to whole steps: 5760 becomes 22 * 256 = 5632. Heights follow from the
  // width: type 102 is 16:9, 5632 * 9 / 16 = 3168, and type 103 is 9:16, where 1536 * 16 / 9 =
  // 2730.67 is cut to 2730. In the 2048 row at level 4 the scaled input is 512 wide, yet the
  // output is 1024.
  const Row rows[] = {
      {5760, 2880, 1, 3, 0, false, false, 5632, 2816, 47579136, 5760, 2880, 1},
      {5760, 2880, 2, 3, 0, false, false, 2816, 1408, 2816ull * 1408 * 3, 2880, 1440, 1},
      {2048, 1024, 4, 3, 0, false, false, 1024, 512, 1024ull * 512 * 3, 512, 256, 1},
      {5760, 2880, 1, 4, 103, false, false, 1536, 2730, 1536ull * 2730 * 3, 5760, 2880, 103},
      {5760, 2880, 1, 4, 105, false, false, 2048, 2730, 2048ull * 2730 * 3, 5760, 2880, 105},
      {5760, 2880, 1, 4, 102, false, false, 5632, 3168, 5632ull * 3168 * 3, 5760, 2880, 102},
      {5760, 2880, 1, 4, 104, false, false, 5632, 4224, 5632ull * 4224 * 3, 5760, 2880, 104},
      {3840, 1920, 1, 5, 6, false, false, 3840, 1080, 3840ull * 1080 * 3, 3840, 1920, 6},
      {3840, 1920, 1, 5, 4, false, false, 3840, 2160, 3840ull * 2160 * 3, 3840, 1920, 4},
      {3840, 1920, 1, 1, 0, true, false, 1792, 1792, 1792ull * 1792 * 3, 3840, 1920, 100},
      {3840, 1920, 1, 1, 0, false, false, 3840, 1920, 3840ull * 1920 * 3, 3840, 1920, 1},
      {5760, 2880, 1, 2, 0, false, false, 2816, 2816, 2816ull * 2816 * 3, 5760, 2880, 100},
      {5760, 2880, 3, 3, 0, false, true, 1792, 896, 1792ull * 896 * 3, 1920, 960, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.kind) + "/" + std::to_string(r.type) + " level " + std::to_string(r.level));
    VROptraSetting s;
    s.decodeLevel = r.level;
    s.outputKind = r.kind;
    s.stereoscopicImageType = r.type;
    s.squareOutput = r.square ? 1 : 0;
    s.widthInStepsOf128 = r.steps128;
    const OptraConfig config(s, r.inputWidth, r.inputHeight, false);
    EXPECT_EQ(config.OutputWidth(), r.width);
    EXPECT_EQ(config.OutputHeight(), r.height);
    EXPECT_EQ(config.OutputByteSize(), r.bytes);
    EXPECT_EQ(config.ScaledInputWidth(), r.scaledWidth);
    EXPECT_EQ(config.ScaledInputHeight(), r.scaledHeight);
    EXPECT_EQ(config.OutputMode(), r.mode);
  }
}

// The calls every full replay starts with (default settings).
Calls Prefix(bool calibration = true) {
  Calls calls = {"SetInputPixelFormat(0)"};
  if (calibration) {
    // The eight adjust values go out just when the calibration flag is on; with the flag off, the
    // replay leaves that call out altogether.
    calls.push_back("SetCalibrationCorrectionFlag(1)");
    calls.push_back("SetLensImageAdjustParam(1,2,3,4,5,6,7,8)");
  } else {
    calls.push_back("SetCalibrationCorrectionFlag(0)");
  }
  for (const char* c : {"SetParamMHCr(0,0,0)", "Tilt(0)", "Roll(0)"}) calls.push_back(c);
  return calls;
}
// Takes the first list by value, so it can be extended and returned without touching the caller's
// list.
Calls Join(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The stabilisation step when the load answer is kUsable: the load is followed by mode, correction
// and the enable flag, here with the default values 2, 1 and off.
const Calls kStabUsable = {"LoadStabParamMode(2)", "SetStabParamMode(2)", "SetStabCorrectionParam(1)",
                           "SetStabEnabled(0)"};
// With a load answer of 0 the step ends after the load, and not even the enable flag is sent.
const Calls kStabMissing = {"LoadStabParamMode(2)"};

VROptraSetting Setting(std::int32_t kind, std::int32_t type) {
  VROptraSetting s;
  s.outputKind = kind;
  s.stereoscopicImageType = type;
  // Eight different values, so a swapped or lost one changes the recorded text.
  s.adjustParams = {1, 2, 3, 4, 5, 6, 7, 8};
  return s;
}

// Replays everything into a fresh transform and pins down how the sequence depends on the kind,
// the type, the load answer and the raw source flag.
TEST(OptraConfigReplay, FullReplayPerOutputKindAndStereoscopicType) {
  struct Row {
    const char* name;
    std::int32_t kind, type;
    // What the recorder answers to LoadStabParamMode. Kinds 4 and 2 get a usable answer on
    // purpose, to show that they skip the stabilisation step anyway.
    std::uint32_t load;
    bool raw;
    Calls expected;
  };
  // SetOutputImageInfo carries kind, width, height, bytes per line and mode, so 5632 pixels give
  // 5632 * 3 = 16896. Kind 3 sends the adjust state before the mask and kind 5 the mask first; for
  // kind 5 the adjust state is 1 with type 4 and 0 with type 6. A raw source adds the input size,
  // 5760 * 3 = 17280 bytes per line, just before ApplyParameters.
  const Row rows[] = {
      {"equirect 3", 3, 0, kUsable, false,
       Join(Join(Prefix(), {"SetLensImageAdjustState(0)", "SetLensMaskState(1)"}),
            Join(kStabUsable, {"SetOutputImageInfo(3,5632,2816,16896,1)", "ApplyParameters"}))},
      {"equirect 3 no stabilisation data", 3, 0, 0, false,
       Join(Join(Prefix(), {"SetLensImageAdjustState(0)", "SetLensMaskState(1)"}),
            Join(kStabMissing, {"SetOutputImageInfo(3,5632,2816,16896,1)", "ApplyParameters"}))},
      {"type 100 turns the calibration off", 3, 100, 0, false,
       Join(Join(Prefix(false), {"SetLensImageAdjustState(0)", "SetLensMaskState(1)"}),
            Join(kStabMissing, {"SetOutputImageInfo(3,5632,2816,16896,1)", "ApplyParameters"}))},
      {"projection 5 type 4", 5, 4, kUsable, false,
       Join(Join(Prefix(), {"SetLensMaskState(0)", "SetLensImageAdjustState(1)"}),
            Join(kStabUsable, {"SetOutputImageInfo(5,5632,3168,16896,4)", "ApplyParameters"}))},
      {"projection 5 type 6", 5, 6, 0, false,
       Join(Join(Prefix(), {"SetLensMaskState(0)", "SetLensImageAdjustState(0)"}),
            Join(kStabMissing, {"SetOutputImageInfo(5,5632,1584,16896,6)", "ApplyParameters"}))},
      {"projection 4 type 103", 4, 103, kUsable, false,
       Join(Prefix(), {"SetLensMaskState(0)", "SetLensImageAdjustState(0)", "SetOutputImageInfo(4,1536,2730,4608,103)",
                       "ApplyParameters"})},
      {"one lens 2", 2, 0, kUsable, false,
       Join(Prefix(), {"SetLensImageAdjustState(0)", "SetLensMaskState(0)", "SetOutputImageInfo(2,2816,2816,8448,100)",
                       "ApplyParameters"})},
      {"flat 1 from a raw source", 1, 0, kUsable, true,
       Join(Prefix(), {"SetLensImageAdjustState(0)", "SetLensMaskState(0)", "SetStabEnabled(0)",
                       "SetOutputImageInfo(1,5632,2816,16896,1)", "SetInputImageSize(5760,2880,17280)",
                       "ApplyParameters"})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RecordingOptra optra;
    optra.loadAnswer = r.load;
    OptraConfig config(Setting(r.kind, r.type), 5760, 2880, false);
    config.ApplyAllSetting();  // without a transform: nothing to call
    config.SetRawSource(r.raw);
    // Setting the transform sends nothing by itself; the calls compared below all come from the
    // second ApplyAllSetting.
    config.SetTransform(&optra);
    config.ApplyAllSetting();
    EXPECT_EQ(optra.calls, r.expected);
  }
}

TEST(OptraConfigReplay, OutputReplayAfterAKindChangeHasNoStabilisationStep) {
  RecordingOptra optra;
  optra.loadAnswer = kUsable;
  // Type 4 has no effect on the mode while the kind is 3, but it is kept and takes over as soon as
  // the kind becomes 5.
  VROptraSetting s = Setting(3, 4);
  // Level 2 halves the input to 2880 by 1440, which is the size the raw source calls report below.
  s.decodeLevel = 2;
  OptraConfig config(s, 5760, 2880, false);
  config.SetRawSource(true);
  config.SetTransform(&optra);
  config.SetOutputKind(3);  // unchanged: nothing
  // Also shows that SetRawSource and SetTransform made no calls of their own.
  EXPECT_TRUE(optra.calls.empty());
  config.SetOutputKind(5);
  // The shorter replay leaves out the pixel format, calibration and manual correction calls too.
  // Width 2816 at 16:9 gives height 1584, and 2816 * 3 = 8448 bytes per line.
  EXPECT_EQ(optra.calls, (Calls{"SetLensMaskState(0)", "SetLensImageAdjustState(1)",
                                "SetOutputImageInfo(5,2816,1584,8448,4)", "SetInputImageSize(2880,1440,8640)",
                                "ApplyParameters"}));
  optra.calls.clear();
  config.SetOutputKind(2);
  // Kind 2 takes half of the already stepped width, 2816 / 2 = 1408, for both sides; halving the
  // scaled input of 2880 first would give 1440.
  EXPECT_EQ(optra.calls, (Calls{"SetLensImageAdjustState(0)", "SetLensMaskState(0)",
                                "SetOutputImageInfo(2,1408,1408,4224,100)", "SetInputImageSize(2880,1440,8640)",
                                "ApplyParameters"}));
}

// Covers the stabilisation setter on its own, which replays the lens states of some kinds but not
// the output size.
TEST(OptraConfigReplay, StabilisationReplayPerKind) {
  struct Row {
    const char* name;
    std::int32_t kind, type, mode;
    std::uint32_t load;
    Calls expected;
  };
  // Mode 0 skips the load. Otherwise the first load is a probe: an answer of 0 ends in
  // ApplyParameters alone, while a nonzero one goes on to the step for the kind, which loads again
  // except for kind 1. The answer 0x80000000 passes the probe but is not usable, so stabilisation
  // is switched off although the caller asked for it.
  const Row rows[] = {
      {"mode 0 only applies", 3, 0, 0, kUsable, {"ApplyParameters"}},
      {"equirect usable", 3, 0, 2, kUsable,
       {"LoadStabParamMode(2)", "SetLensImageAdjustState(0)", "SetLensMaskState(1)", "LoadStabParamMode(2)",
        "SetStabParamMode(2)", "SetStabCorrectionParam(7)", "SetStabEnabled(1)", "ApplyParameters"}},
      {"equirect not usable", 3, 0, 2, 0x80000000u,
       {"LoadStabParamMode(2)", "SetLensImageAdjustState(0)", "SetLensMaskState(1)", "LoadStabParamMode(2)",
        "SetStabEnabled(0)", "ApplyParameters"}},
      {"no data", 3, 0, 2, 0, {"LoadStabParamMode(2)", "ApplyParameters"}},
      {"projection 5 type 4", 5, 4, 2, kUsable,
       {"LoadStabParamMode(2)", "SetLensMaskState(0)", "SetLensImageAdjustState(1)", "LoadStabParamMode(2)",
        "SetStabParamMode(2)", "SetStabCorrectionParam(7)", "SetStabEnabled(1)", "ApplyParameters"}},
      {"projection 5 type 5", 5, 5, 2, kUsable,
       {"LoadStabParamMode(2)", "SetLensMaskState(0)", "SetLensImageAdjustState(0)", "LoadStabParamMode(2)",
        "SetStabParamMode(2)", "SetStabCorrectionParam(7)", "SetStabEnabled(1)", "ApplyParameters"}},
      {"flat 1", 1, 0, 2, kUsable,
       {"LoadStabParamMode(2)", "SetLensMaskState(0)", "SetStabEnabled(0)", "ApplyParameters"}},
      {"one lens 2", 2, 0, 2, kUsable,
       {"LoadStabParamMode(2)", "LoadStabParamMode(2)", "SetStabParamMode(2)", "SetStabCorrectionParam(7)",
        "SetStabEnabled(1)", "ApplyParameters"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RecordingOptra optra;
    optra.loadAnswer = r.load;
    OptraConfig config(Setting(r.kind, r.type), 5760, 2880, false);
    EXPECT_FALSE(config.ApplyOptraStab(true, 7, r.mode));  // stored only
    config.SetTransform(&optra);
    // The same values as in the call before, and still a full replay: unlike SetParamMHCr, this
    // setter does not stop when nothing has changed.
    EXPECT_TRUE(config.ApplyOptraStab(true, 7, r.mode));
    EXPECT_EQ(optra.calls, r.expected);
    // The request is stored as given whatever the load answered, so the stored flag stays on even
    // in rows where the transform was told to switch off or heard nothing.
    const VROptraSetting stored = config.Setting();
    EXPECT_TRUE(stored.stabilisationEnabled);
    EXPECT_EQ(stored.stabilisationCorrection, 7);
    EXPECT_EQ(stored.stabilisationMode, r.mode);
  }
}

TEST(OptraConfigSetters, ManualCorrectionLensMaskAndCalibration) {
  RecordingOptra optra;
  OptraConfig config(Setting(3, 0), 5760, 2880, false);
  EXPECT_FALSE(config.SetParamMHCr({10, -20, 30}));  // no transform: stored
  config.SetTransform(&optra);
  // The comparison is with the stored values, not with what the transform has received, so values
  // stored before the transform was set are not sent by repeating them.
  EXPECT_FALSE(config.SetParamMHCr({10, -20, 30}));  // unchanged
  EXPECT_TRUE(optra.calls.empty());
  // One changed value is enough, and all three are sent again.
  EXPECT_TRUE(config.SetParamMHCr({11, -20, 30}));
  EXPECT_EQ(optra.calls, (Calls{"SetParamMHCr(11,-20,30)", "ApplyParameters"}));

  // Kind 1 stores the manual correction but does not pass it on, and the false result says that
  // nothing was applied.
  OptraConfig flat(Setting(1, 0), 5760, 2880, false);
  RecordingOptra flatOptra;
  flat.SetTransform(&flatOptra);
  EXPECT_FALSE(flat.SetParamMHCr({1, 2, 3}));
  EXPECT_TRUE(flatOptra.calls.empty());
  EXPECT_EQ(flat.Setting().manualCorrection, (std::array<std::int32_t, 3>{1, 2, 3}));

  optra.calls.clear();
  // The second argument decides whether the state is stored; here the false is kept, and the call
  // with a second argument of false below is overruled by it.
  config.SetLensMaskState(false, true);
  EXPECT_FALSE(config.Setting().lensMask);
  config.SetLensMaskState(true, false);  // the stored false wins
  optra.adjustAnswer = false;
  config.SetLensMaskState(true, true);  // rejected adjust values: no rebuild
  // Each call sends the mask and then the adjust values. The third sends 1 because its true was
  // stored first, and it lacks ApplyParameters because the adjust values were refused.
  EXPECT_EQ(optra.calls, (Calls{"SetLensMaskState(0)", "SetLensImageAdjustParam(1,2,3,4,5,6,7,8)", "ApplyParameters",
                                "SetLensMaskState(0)", "SetLensImageAdjustParam(1,2,3,4,5,6,7,8)", "ApplyParameters",
                                "SetLensMaskState(1)", "SetLensImageAdjustParam(1,2,3,4,5,6,7,8)"}));

  const std::vector<std::uint8_t> frame(16, 0);
  OptraAdjustParams adjust{};
  // Filled with a value that the stored parameters do not contain, so the checks can tell an
  // overwritten array from an untouched one.
  adjust.fill(9.0);
  OptraCalibResult result;
  optra.calls.clear();
  ASSERT_TRUE(config.setupCalibrationParameters(adjust, result, frame.data(), true));
  EXPECT_EQ(optra.calls, (Calls{"CreateCalibParam(5760,2880,0,1)"}));
  // On success the caller's array receives the adjust parameters, the same 1 to 8 that the setting
  // holds.
  EXPECT_EQ(adjust, (OptraAdjustParams{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(result.status, 0);
  optra.calibrationAnswer = false;
  adjust.fill(9.0);
  EXPECT_FALSE(config.setupCalibrationParameters(adjust, result, frame.data(), false));
  EXPECT_EQ(adjust[0], 9.0);  // kept
  // A failed calibration still fills in the result, status and values alike, while the adjust
  // array stays as the caller passed it.
  EXPECT_EQ(result.status, -1994);
  EXPECT_EQ(result.values[0], 0.25);

  OptraConfig bare(Setting(3, 0), 64, 32, false);
  // Without a transform the calibration is refused, even with a frame at hand.
  EXPECT_FALSE(bare.setupCalibrationParameters(adjust, result, frame.data(), false));
}

}  // namespace
