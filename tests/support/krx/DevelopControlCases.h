#pragma once
// The raw development controls as a clip's side-car writes them, each with
// what the raw-SDK stand-in must read back from the developer's record:
// the cases the preview road and the export road both carry to the SDK.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "outside/krxsdk/KrxDevelop.h"

namespace hlx::testkrx {

struct DevelopControlCase {
  const char* name;
  std::vector<std::pair<std::u16string, std::u16string>> sideCar;
  std::function<void(const krx::DevelopSettings&)> check;
};
inline void PrintTo(const DevelopControlCase& c, std::ostream* out) { *out << c.name; }

// The ISO the cases' clips were recorded at.
constexpr std::uint32_t kDevelopRecordedIso = 800;

// The controls in the order the tests list them. `extraAfterIsoCustom`
// goes after the custom ISO case, for a road that checks more there.
inline std::vector<DevelopControlCase> DevelopControlCases(std::vector<DevelopControlCase> extraAfterIsoCustom = {}) {
  std::vector<DevelopControlCase> cases = {
      {"Defaults",
       {},
       [](const krx::DevelopSettings& s) {
         EXPECT_EQ(krx::ExposureGain(s, kDevelopRecordedIso), 1.0f);
         EXPECT_EQ(s.sharpness, 0u);
         EXPECT_LE(s.noise, 1u);  // none
       }},
      {"BrightnessPlus2_80",
       {{u"Exposure", u"2.80"}},
       [](const krx::DevelopSettings& s) { EXPECT_FLOAT_EQ(s.exposure, 2.8f); }},
      {"BrightnessMinus1",
       {{u"Exposure", u"-1.00"}},
       [](const krx::DevelopSettings& s) { EXPECT_FLOAT_EQ(krx::ExposureGain(s, kDevelopRecordedIso), 0.5f); }},
      {"IsoCustom1600",
       {{u"ISOSetting", u"Custom"}, {u"ISOSpeed", u"1600"}},
       [](const krx::DevelopSettings& s) {
         EXPECT_EQ(s.isoSetting, 2u);
         EXPECT_EQ(s.isoSpeed, 1600u);
         EXPECT_FLOAT_EQ(krx::ExposureGain(s, kDevelopRecordedIso), 2.0f);
       }},
  };
  for (DevelopControlCase& extra : extraAfterIsoCustom) cases.push_back(std::move(extra));
  std::vector<DevelopControlCase> rest = {
      {"IsoRecordIgnoresTheSpeed",
       {{u"ISOSetting", u"Record"}, {u"ISOSpeed", u"3200"}},
       [](const krx::DevelopSettings& s) { EXPECT_EQ(krx::ExposureGain(s, kDevelopRecordedIso), 1.0f); }},
      {"SharpnessOnStrength10",
       {{u"SHARPNESS2_Status", u"ON"}, {u"Strength", u"10"}, {u"Fineness", u"8"}, {u"Threshold", u"4"}},
       [](const krx::DevelopSettings& s) {
         EXPECT_EQ(s.sharpness, 10u);
         EXPECT_EQ(s.fineness, 8u);
         EXPECT_EQ(s.threshold, 4u);
       }},
      {"SharpnessOffKeepsItsStrengthBack",
       {{u"SHARPNESS2_Status", u"OFF"}, {u"Strength", u"10"}},
       [](const krx::DevelopSettings& s) { EXPECT_EQ(s.sharpness, 0u); }},
      {"NoiseReduction3",
       {{u"Noise", u"3"}},
       [](const krx::DevelopSettings& s) { EXPECT_EQ(s.noise, 4u); }},  // the level plus 1
      {"NoiseReduction0",
       {{u"Noise", u"0"}},
       [](const krx::DevelopSettings& s) { EXPECT_EQ(s.noise, 1u); }},
  };
  for (DevelopControlCase& c : rest) cases.push_back(std::move(c));
  return cases;
}

// The test name of a case: its own name.
inline std::string DevelopControlCaseName(const ::testing::TestParamInfo<DevelopControlCase>& info) {
  return info.param.name;
}

}  // namespace hlx::testkrx
