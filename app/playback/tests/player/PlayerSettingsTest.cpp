// The player's settings against recording interfaces: for each operation
// the filter call with its arguments, the steps around it (stop, re-seek,
// reconnect, play again), and its answers with the interfaces, without the
// filter's interface and without a graph.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "app/playback/tests/player/PlayerFakes.h"

using namespace hlx::playback;
using namespace playertest;

namespace {

using Steps = std::vector<std::string>;

// The overload is picked by the operation's return type, so a row's expected text also pins that
// type: a bool reads "true" or "false".
std::string Text(bool value) { return value ? "true" : "false"; }
// Picked for SetLUTMode, whose rows expect "0" or "1". If that operation returned bool, the same
// rows would read "false" or "true" and fail.
std::string Text(std::int32_t value) { return std::to_string(value); }

// One operation with fixed arguments. The same call runs three times, without a graph, with
// control and seeking only, and with every interface, and each pass has its own expected answer.
struct SettingRow {
  const char* name;
  bool running;                                // the graph runs before the call
  // It goes into both fakes before the first pass. It need not be the operation's own answer: the
  // row for stabilisation refused while paused sets false here and still expects "true".
  bool answer;                                 // the recording transform and developer filters' answer
  std::function<std::string(VRPlayer&)> call;  // its answer as text, "" for none
  // Compared as a whole, so order, repeats and extra steps count. The other two passes expect no
  // steps, and therefore have no list of their own.
  Steps steps;                                 // with every interface
  std::string withInterfaces;
  std::string withoutFilter;  // control and seeking only: nothing is called
  std::string withoutGraph;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in failure messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const SettingRow& row, std::ostream* out) { *out << row.name; }

// The shown frame is 7 of 24; a re-seek pauses, then seeks to it again.
const Steps kReSeek = {"Pause", "Seek(7)"};
// The first list is taken by value, so appending leaves shared lists such as kReSeek unchanged and
// calls can be nested. Then({"A"}, kReSeek) gives "A", "Pause", "Seek(7)".
Steps Then(Steps a, const Steps& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The table is built on the first call and shared afterwards. Its rows copy kReSeek, so that
// constant must be initialised before this first runs; it is defined above for that reason and
// should stay ahead of any static initialiser that calls Rows().
const std::vector<SettingRow>& Rows() {
  static const std::vector<SettingRow> rows = {
      {"division", false, true, [](VRPlayer& p) { return Text(p.setDivisionMode(2)); },
       Then({"Stop", "optra.SetDecodeLevel(2)", "Reconnect", "Pause"}, kReSeek), "true", "true", "false"},
      {"decode level", false, true, [](VRPlayer& p) { return Text(p.SetDecodeLevelFilter(4, 2)); },
       Then({"Stop", "decompress.SetDecodeOption(4)", "dev.SetDecodeLevel(4)", "optra.SetDecodeLevel(2)", "Reconnect",
             "Pause"},
            kReSeek),
       "true", "true", "false"},
      {"lens mask", false, true, [](VRPlayer& p) { return Text(p.SetLensMaskState(true)); },
       Then({"optra.SetLensMaskState(1)"}, kReSeek), "true", "true", "false"},
      {"white balance click", false, true, [](VRPlayer& p) { return Text(p.SetWhiteBalanceFilter(u"ClickWB")); },
       Then({"dev.SetWhiteBalance(3)"}, kReSeek), "true", "false", "false"},
      {"white balance custom", false, true, [](VRPlayer& p) { return Text(p.SetWhiteBalanceFilter(u"Custom")); },
       Then({"dev.SetWhiteBalance(2)"}, kReSeek), "true", "false", "false"},
      {"white balance other", false, true, [](VRPlayer& p) { return Text(p.SetWhiteBalanceFilter(u"Auto")); },
       Then({"dev.SetWhiteBalance(1)"}, kReSeek), "true", "false", "false"},
      {"white-balance point", false, true,
       [](VRPlayer& p) {
         // The operation returns nothing, so the row answers "" in all three passes and only the
         // recorded steps tell them apart. The other rows that return "" work the same way.
         p.SetWBPointFilter(5, 10, 20);
         return "";
       },
       Then({"dev.SetWBPoint(5,10,20)"}, kReSeek), "", "", ""},
      {"colour temperature", false, true,
       [](VRPlayer& p) {
         p.SetColorTempFilter(5600);
         return "";
       },
       Then({"dev.SetColorTemp(5600)"}, kReSeek), "", "", ""},
      {"white-balance shift taken", false, true,
       [](VRPlayer& p) {
         p.SetWBShiftFilter(-1.5f);
         return "";
       },
       Then({"dev.SetWBShift(-1.5)"}, kReSeek), "", "", ""},
      // A shift the developer already has develops nothing new.
      {"white-balance shift already held", false, false,
       [](VRPlayer& p) {
         // The call is the same as in the row above. Only the filter's answer differs, and with
         // false the steps end after the filter call, without "Pause" and "Seek(7)".
         p.SetWBShiftFilter(-1.5f);
         return "";
       },
       {"dev.SetWBShift(-1.5)"}, "", "", ""},
      {"brightness", false, true,
       [](VRPlayer& p) {
         p.SetBrightnessFilter(0.25f);
         return "";
       },
       Then({"dev.SetBrightness(0.25)"}, kReSeek), "", "", ""},
      {"colour space", false, true,
       [](VRPlayer& p) {
         p.SetColorSpaceFilter(3);
         return "";
       },
       Then({"dev.SetColorSpace(3)"}, kReSeek), "", "", ""},
      {"gamma", false, true,
       [](VRPlayer& p) {
         p.SetGammaFilter(6);
         return "";
       },
       Then({"dev.SetGamma(6)"}, kReSeek), "", "", ""},
      {"quick development at a ratio", false, true,
       [](VRPlayer& p) {
         // Two re-seeks end this row. The decode level change stops, reconnects, pauses and
         // re-seeks, then quick development re-seeks once more, so after "Reconnect" the journal
         // reads Pause, Pause, Seek(7), Pause, Seek(7).
         p.ExecuteQuickDevFilter(0, 1);
         return "";
       },
       Then(Then({"Stop", "optra.SetDecodeLevel(2)", "decompress.SetDecodeOption(2)", "dev.SetDecodeLevel(2)",
                  "dev.SetQuickDevelop(0)", "Reconnect", "Pause"},
                 kReSeek),
            kReSeek),
       "", "", ""},
      {"quick development on takes full size", false, true,
       [](VRPlayer& p) {
         // With the first argument 1 the ratio 2 is not used: no decode level is set, and there is
         // no stop or reconnect, just the switch and one re-seek.
         p.ExecuteQuickDevFilter(1, 2);
         return "";
       },
       Then({"dev.SetQuickDevelop(1)"}, kReSeek), "", "", ""},
      {"LUT while paused", false, true, [](VRPlayer& p) { return Text(p.SetLUTMode(1)); },
       Then({"Stop", "lut.SetLutMode(1)"}, kReSeek), "0", "1", "1"},
      {"LUT while running", true, true, [](VRPlayer& p) { return Text(p.SetLUTMode(0)); },
       Then(Then({"lut.SetLutMode(0)"}, kReSeek), {"Run"}), "0", "1", "1"},
      {"equirectangular", false, true,
       [](VRPlayer& p) {
         p.SetEquirectangularConversion(true);
         return "";
       },
       Then({"optra.SetEquirectangularConversion(1)"}, kReSeek), "", "", ""},
      {"equirectangular 2D", false, true,
       [](VRPlayer& p) {
         // Passing false still calls the filter, with 0, and still re-seeks: switching off changes
         // the picture as much as switching on.
         p.SetEquirectangularConversion2D(false);
         return "";
       },
       Then({"optra.SetEquirectangularConversion2D(0)"}, kReSeek), "", "", ""},
      {"parallax", false, true,
       [](VRPlayer& p) {
         p.SetParallaxCorrection(true);
         return "";
       },
       Then({"optra.SetCalibrationCorrectionFlag(1)"}, kReSeek), "", "", ""},
      {"manual horizon taken", false, true,
       [](VRPlayer& p) {
         p.SetManualHorizontalCorrectionParams({10, -20, 30});
         return "";
       },
       Then({"optra.SetParamMHCr(10,-20,30)"}, kReSeek), "", "", ""},
      {"manual horizon refused",
       false,
       false,
       [](VRPlayer& p) {
         // Nothing is returned to the caller, so the refusal shows only in the steps: the filter
         // is asked once and neither "Pause" nor "Seek(7)" follows.
         p.SetManualHorizontalCorrectionParams({10, -20, 30});
         return "";
       },
       {"optra.SetParamMHCr(10,-20,30)"},
       "",
       "",
       ""},
      {"auto tilt", false, true,
       [](VRPlayer& p) {
         p.SetAutoHorizontalCorrectionTilt(true);
         return "";
       },
       Then({"optra.SetAutoHorizontalCorrectionTiltFlag(1)"}, kReSeek), "", "", ""},
      {"auto roll", false, true,
       [](VRPlayer& p) {
         p.SetAutoHorizontalCorrectionRoll(true);
         return "";
       },
       Then({"optra.SetAutoHorizontalCorrectionRollFlag(1)"}, kReSeek), "", "", ""},
      {"lens image adjust", false, true, [](VRPlayer& p) { return Text(p.SetLensImageAdjust(false)); },
       Then({"optra.SetLensImageAdjustState(0)"}, kReSeek), "true", "true", "false"},
      {"stabilisation taken while running", true, true, [](VRPlayer& p) { return Text(p.ApplyOptraStab(true, 2, 3)); },
       Then(Then({"optra.ApplyOptraStab(1,2,3)"}, kReSeek), {"Run"}), "true", "false", "false"},
      {"stabilisation refused while paused",
       false,
       false,
       [](VRPlayer& p) { return Text(p.ApplyOptraStab(false, 1, 2)); },
       {"Stop", "optra.ApplyOptraStab(0,1,2)"},
       "true",
       "false",
       "false"},
      // The built graph's output switches: stop, the change, the transform
      // filter reconnected, pause with a re-seek, also while it runs.
      {"VR output side by side", true, true,
       [](VRPlayer& p) {
         // The first two arguments become the transform type (1,0) and the last one the lens image
         // adjust state. The graph was running, yet no "Run" ends the list: the clip stays paused,
         // unlike in the LUT row that starts running.
         p.SetFormatOutputChange(true, false, 1, true);
         return "";
       },
       Then({"Stop", "optra.SetVRFormatOutputTransformType(1,0)", "optra.SetLensImageAdjustState(1)", "Reconnect",
             "Pause"},
            kReSeek),
       "", "", ""},
      {"VR output equirectangular", false, true,
       [](VRPlayer& p) {
         // With the first argument false, the lens image adjust state is not sent at all, although
         // the last argument is true.
         p.SetFormatOutputChange(false, true, 1, true);
         return "";
       },
       Then({"Stop", "optra.SetVRFormatOutputTransformType(0,1)", "Reconnect", "Pause"}, kReSeek), "", "", ""},
      {"lens kind 2 is always equirectangular", false, true,
       [](VRPlayer& p) {
         // The second argument is false but the filter gets (1,1), because kind 2 forces it. The
         // adjust state is sent as 0 here: whether it is sent follows the first argument, its
         // value follows the last.
         p.SetFormatOutputChange(true, false, 2, false);
         return "";
       },
       Then({"Stop", "optra.SetVRFormatOutputTransformType(1,1)", "optra.SetLensImageAdjustState(0)", "Reconnect",
             "Pause"},
            kReSeek),
       "", "", ""},
      {"2D lens output", false, true,
       [](VRPlayer& p) {
         // Kind 3 goes to the 2D variant of the call and sends no lens image adjust state, even
         // though the first and last arguments are both true.
         p.SetFormatOutputChange(true, false, 3, true);
         return "";
       },
       Then({"Stop", "optra.SetVRFormatOutput2DTransformType(1,0)", "Reconnect", "Pause"}, kReSeek), "", "", ""},
      {"trimming while running", true, true,
       [](VRPlayer& p) {
         // The type 4 and the adjust state 1 are sent within a single stop and reconnect. As with
         // the output format, a running graph ends up paused.
         p.SetTrimmingImageType(4, true);
         return "";
       },
       Then({"Stop", "optra.Set3DSBSEStereoscopicImageType(4)", "optra.SetLensImageAdjustState(1)", "Reconnect",
             "Pause"},
            kReSeek),
       "", "", ""},
      {"processor", false, true,
       [](VRPlayer& p) {
         OptraProcessorChoice gpu;
         gpu.kind = 2;
         gpu.device = 0;
         // Both filters get the same pair (2,0) between one stop and one reconnect, the developer
         // before the transform.
         p.ApplyChangeProcessor(gpu);
         return "";
       },
       Then({"Stop", "dev.UpdateProcessRef(2,0)", "optra.UpdateProcessor(2,0)", "Reconnect", "Pause"}, kReSeek), "",
       "", ""},
      {"pending seek frame", false, true,
       [](VRPlayer& p) {
         // The start value -1 shows whether the call wrote the frame. Without a graph the row
         // expects "false -1", so the output must stay untouched. Seeking alone is enough for
         // "true 7".
         std::int64_t frame = -1;
         const bool ok = p.GetPendingSeekFrame(frame);
         return Text(ok) + " " + std::to_string(frame);
       },
       {},
       "true 7",
       "true 7",
       "false -1"},
      {"ISO custom", false, true,
       [](VRPlayer& p) {
         p.SetISOSettingFilter(u"Custom");
         return "";
       },
       Then({"dev.SetISOSetting(1)"}, kReSeek), "", "", ""},
      {"ISO as recorded", false, true,
       [](VRPlayer& p) {
         p.SetISOSettingFilter(u"Record");
         return "";
       },
       Then({"dev.SetISOSetting(0)"}, kReSeek), "", "", ""},
      {"ISO speed", false, true,
       [](VRPlayer& p) {
         p.SetISOSpeedFilter(800);
         return "";
       },
       Then({"dev.SetISOSpeed(800)"}, kReSeek), "", "", ""},
      {"noise reduction", false, true,
       [](VRPlayer& p) {
         p.SetNR(2);
         return "";
       },
       Then({"dev.SetNR(2)"}, kReSeek), "", "", ""},
      {"sharpness on", false, true,
       [](VRPlayer& p) {
         p.SetSharpness2Parameters(1, 40, 2, 3);
         return "";
       },
       Then({"dev.SetSharpness(40)", "dev.SetSharpnessParameter1(2)", "dev.SetSharpnessParameter2(3)"}, kReSeek), "",
       "", ""},
      {"sharpness off", false, true,
       [](VRPlayer& p) {
         // The first argument is the switch. At 0 the amount 40 is replaced by 0, while the two
         // parameters 2 and 3 are still sent as given.
         p.SetSharpness2Parameters(0, 40, 2, 3);
         return "";
       },
       Then({"dev.SetSharpness(0)", "dev.SetSharpnessParameter1(2)", "dev.SetSharpnessParameter2(3)"}, kReSeek), "", "",
       ""},
      {"chromatic", false, true, [](VRPlayer& p) { return Text(p.SetChromaticState(true)); },
       Then({"dev.SetChromaticState(1)"}, kReSeek), "true", "true", "false"},
      {"ambient", false, true, [](VRPlayer& p) { return Text(p.SetAmbientState(false)); },
       Then({"dev.SetAmbientState(0)"}, kReSeek), "true", "true", "false"},
      {"pointer",
       false,
       true,
       [](VRPlayer& p) {
         std::int64_t frame = 0;
         double x = 0, y = 0;
         // The frame is an output: it starts at 0 and comes back as 7, the shown frame that was
         // also passed to the filter.
         const bool ok = p.ConvertPointerCoordinates(frame, 100, 50, x, y);
         // The outputs are added to the text only on success, so this row demands nothing of them
         // after a failure. std::to_string prints a double with six decimals, hence "100.500000".
         return Text(ok) + (ok ? " " + std::to_string(frame) + " " + std::to_string(x) : "");
       },
       {"optra.ConvertPointerCoordinates(7,100,50)"},
       "true 7 100.500000",
       "false",
       "false"},
      {"transformed size",
       false,
       true,
       [](VRPlayer& p) {
         // Both sizes start at 1, so the expected "0x0" proves that a failing call writes zeros
         // instead of leaving the caller's values.
         std::uint32_t w = 1, h = 1;
         const bool ok = p.GetOptralImageSize(w, h);
         return Text(ok) + " " + std::to_string(w) + "x" + std::to_string(h);
       },
       {},
       "true 640x320",
       "false 0x0",
       "false 0x0"},
      {"capture point",
       false,
       true,
       [](VRPlayer& p) {
         std::int32_t x = 0, y = 0;
         const bool ok = p.TransformPoint(10, 20, x, y);
         return Text(ok) + " " + std::to_string(x) + "," + std::to_string(y);
       },
       {},
       "true 20,40",
       "false 0,0",
       "false 0,0"},
  };
  return rows;
}

// A new fixture is made for each row, so no state passes from one operation to the next.
class PlayerSettings : public ::testing::TestWithParam<SettingRow> {
 protected:
  // Declared first because the two members below are built from it: it exists before them and is
  // destroyed after them. Sharing one journal puts filter calls and the player's own steps into a
  // single ordered list.
  Journal journal_;
  FakeFilters fakes_{journal_};
  RecordingPlayer player_{journal_};
};

// The passes go from least to most available, on the same player. The pass without a graph has to
// come first, before any Install.
TEST_P(PlayerSettings, CallsTheFilterWithItsStepsAndAnswersWithoutGraphOrInterface) {
  const SettingRow& row = GetParam();
  fakes_.optra.answer = row.answer;
  fakes_.dev.answer = row.answer;

  // No graph: nothing is called.
  EXPECT_EQ(row.call(player_), row.withoutGraph);
  EXPECT_EQ(journal_.Take(), Steps{});

  // A graph without the filters' interfaces: nothing is called either.
  fakes_.control.state = row.running ? hlx::dshow::State_Running : hlx::dshow::State_Paused;
  player_.Install(fakes_.Interfaces(false));
  EXPECT_EQ(row.call(player_), row.withoutFilter);
  // Read after both Install and the call, so the check fails if either of them records a step.
  EXPECT_EQ(journal_.Take(), Steps{});

  // Every interface.
  player_.Install(fakes_.Interfaces());
  // Set once more after Install, so that the row's run state holds whatever the previous call or
  // the Install did to it. It decides, for example, whether "Run" is expected at the end.
  fakes_.control.state = row.running ? hlx::dshow::State_Running : hlx::dshow::State_Paused;
  EXPECT_EQ(row.call(player_), row.withInterfaces);
  EXPECT_EQ(journal_.Take(), row.steps);
  // Whatever the operation did, the position must be the shown frame again, also in rows that
  // record no seek.
  EXPECT_EQ(fakes_.seeking.current, 7);
}

INSTANTIATE_TEST_SUITE_P(EachOperation, PlayerSettings, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<SettingRow>& info) {
                           std::string name;
                           // GoogleTest allows only letters, digits and underscores here and needs
                           // unique names. "white-balance point" becomes "white_balance_point", so
                           // two rows whose names differ only in punctuation would clash.
                           for (char c : std::string(info.param.name)) name += std::isalnum(c) ? c : '_';
                           return name;
                         });

// The view ratio gives the transform's division (1, 2, 4, others 4) and
// the raw filters' decode level (1, 2, 4, others 1); ratio 0 sets only the
// quick development.
TEST(PlayerQuickDevelopment, TheRatioTablesGiveTheDivisionAndTheDecodeLevel) {
  struct Case {
    std::int32_t ratio;
    Steps calls;
  };
  // The ratio is an index, not a divisor: 1 gives 2 and 2 gives 4 for both tables. Outside them
  // the defaults part ways: 3 and -1 give the transform 4 but the raw filters 1.
  const std::vector<Case> cases = {
      {0, {"dev.SetQuickDevelop(0)"}},
      {1,
       {"optra.SetDecodeLevel(2)", "decompress.SetDecodeOption(2)", "dev.SetDecodeLevel(2)", "dev.SetQuickDevelop(0)"}},
      {2,
       {"optra.SetDecodeLevel(4)", "decompress.SetDecodeOption(4)", "dev.SetDecodeLevel(4)", "dev.SetQuickDevelop(0)"}},
      {3,
       {"optra.SetDecodeLevel(4)", "decompress.SetDecodeOption(1)", "dev.SetDecodeLevel(1)", "dev.SetQuickDevelop(0)"}},
      {-1,
       {"optra.SetDecodeLevel(4)", "decompress.SetDecodeOption(1)", "dev.SetDecodeLevel(1)", "dev.SetQuickDevelop(0)"}},
  };
  for (const Case& c : cases) {
    Journal journal;
    FakeFilters fakes(journal);
    RecordingPlayer player(journal);
    player.Install(fakes.Interfaces());
    player.ExecuteQuickDevFilter(0, c.ratio);
    Steps calls;
    // Filter calls are recorded as "filter.Method(...)", the player's own steps without a dot.
    // Keeping the entries with a dot drops Stop, Reconnect, Pause and Seek(7), which the table
    // above already covers.
    for (const std::string& step : journal.Take())
      if (step.find('.') != std::string::npos) calls.push_back(step);
    EXPECT_EQ(calls, c.calls) << "ratio " << c.ratio;
  }
}

// At the stop position (past the last frame) the point is mapped on the
// frame before it.
TEST(PlayerPointer, AtTheStopPositionThePointIsOnTheFrameBefore) {
  struct Case {
    LONGLONG current, stop;
    std::string frame;
  };
  // Only a position equal to the stop moves back: 24 of 24 gives 23, while 23 of 24 stays. In an
  // empty clip, 0 of 0 stays 0 and must not become -1.
  for (const Case& c : std::vector<Case>{{7, 24, "7"}, {23, 24, "23"}, {24, 24, "23"}, {0, 24, "0"}, {0, 0, "0"}}) {
    Journal journal;
    FakeFilters fakes(journal);
    RecordingPlayer player(journal);
    player.Install(fakes.Interfaces());
    fakes.seeking.current = c.current;
    fakes.seeking.stop = c.stop;
    // No case expects 99, so a call that left the frame unwritten would fail the comparison below.
    std::int64_t frame = 99;
    double x = 0, y = 0;
    EXPECT_TRUE(player.ConvertPointerCoordinates(frame, 3, 4, x, y));
    EXPECT_EQ(journal.Take(), Steps{"optra.ConvertPointerCoordinates(" + c.frame + ",3,4)"})
        << c.current << " of " << c.stop;
    // The caller must be told the same frame the filter was asked about, not the raw position.
    EXPECT_EQ(std::to_string(frame), c.frame);
    // The two expected offsets differ, 0.5 for x and 0.25 for y, so swapped outputs would show.
    // Both values are exact in binary.
    EXPECT_DOUBLE_EQ(x, 3.5);
    EXPECT_DOUBLE_EQ(y, 4.25);
  }
}

}  // namespace
