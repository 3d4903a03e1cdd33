// A raw clip's development values from its side-car to what the raw SDK
// develops with on the export road: the controller's job, the raw
// exporter's copy into the developer's own record, and that record as the
// SDK stand-in reads it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/export/VRRAWMovieExporter.h"
#include "app/exportui/tests/VideoExportRig.h"
#include "app/moviekit/VRRAWMovieParameter.h"
#include "outside/krxsdk/KrxDevelop.h"

namespace exporttest {
namespace {

struct ControlCase {
  const char* name;
  SideCarValues sideCar;
  std::function<void(const krx::DevelopSettings&)> check;
};
void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

class RawDevelopRecord : public ::testing::TestWithParam<ControlCase> {
 protected:
  // The settings the SDK reads from the developer's record of an export of
  // one raw clip with the side-car.
  static krx::DevelopSettings ExportedSettings(const SideCarValues& sideCar) {
    Rig rig;
    const MediaFileInfo clip = ClipRecord(u"C0001.KRX", 3840, 2160);
    rig.AddClip(clip, sideCar);
    rig.app->exportVideoModel->VideoFileNameClip = u"C0001";
    VRExportQueue items;
    items.push_back({clip, {}, 1});
    EXPECT_EQ(rig.Controller().CollectAndValidateExportSetting(items), 0);
    if (!items[0].param || !items[0].param->rawParameter) {
      ADD_FAILURE() << "no raw development in the job";
      return {};
    }
    const std::shared_ptr<VRRAWMovieParameter> own = VRRAWMovieParameter::CreateWithDefaults(krx::kFormatBayer16);
    VRCopyRawDevelopment(*items[0].param->rawParameter, {}, *own);
    return krx::ReadSettings(own->develop.words.data(), own->decode.words.data());
  }
};

TEST_P(RawDevelopRecord, SideCarValueReachesTheSdk) {
  GetParam().check(ExportedSettings(GetParam().sideCar));
}

constexpr std::uint32_t kRecordedIso = 800;

INSTANTIATE_TEST_SUITE_P(
    Controls, RawDevelopRecord,
    ::testing::Values(
        ControlCase{"Defaults",
                    {},
                    [](const krx::DevelopSettings& s) {
                      EXPECT_EQ(krx::ExposureGain(s, kRecordedIso), 1.0f);
                      EXPECT_EQ(s.sharpness, 0u);
                      EXPECT_LE(s.noise, 1u);  // none
                    }},
        ControlCase{"BrightnessPlus2_80",
                    {{u"Exposure", u"2.80"}},
                    [](const krx::DevelopSettings& s) { EXPECT_FLOAT_EQ(s.exposure, 2.8f); }},
        ControlCase{"BrightnessMinus1",
                    {{u"Exposure", u"-1.00"}},
                    [](const krx::DevelopSettings& s) { EXPECT_FLOAT_EQ(krx::ExposureGain(s, kRecordedIso), 0.5f); }},
        ControlCase{"IsoCustom1600",
                    {{u"ISOSetting", u"Custom"}, {u"ISOSpeed", u"1600"}},
                    [](const krx::DevelopSettings& s) {
                      EXPECT_EQ(s.isoSetting, 2u);
                      EXPECT_EQ(s.isoSpeed, 1600u);
                      EXPECT_FLOAT_EQ(krx::ExposureGain(s, kRecordedIso), 2.0f);
                    }},
        ControlCase{"IsoCustom102400",
                    {{u"ISOSetting", u"Custom"}, {u"ISOSpeed", u"102400"}},
                    [](const krx::DevelopSettings& s) { EXPECT_FLOAT_EQ(krx::ExposureGain(s, kRecordedIso), 128.0f); }},
        ControlCase{"IsoRecordIgnoresTheSpeed",
                    {{u"ISOSetting", u"Record"}, {u"ISOSpeed", u"3200"}},
                    [](const krx::DevelopSettings& s) { EXPECT_EQ(krx::ExposureGain(s, kRecordedIso), 1.0f); }},
        ControlCase{"SharpnessOnStrength10",
                    {{u"SHARPNESS2_Status", u"ON"}, {u"Strength", u"10"}, {u"Fineness", u"8"}, {u"Threshold", u"4"}},
                    [](const krx::DevelopSettings& s) {
                      EXPECT_EQ(s.sharpness, 10u);
                      EXPECT_EQ(s.fineness, 8u);
                      EXPECT_EQ(s.threshold, 4u);
                    }},
        ControlCase{"SharpnessOffKeepsItsStrengthBack",
                    {{u"SHARPNESS2_Status", u"OFF"}, {u"Strength", u"10"}},
                    [](const krx::DevelopSettings& s) { EXPECT_EQ(s.sharpness, 0u); }},
        ControlCase{"NoiseReduction3",
                    {{u"Noise", u"3"}},
                    [](const krx::DevelopSettings& s) { EXPECT_EQ(s.noise, 4u); }},  // the level plus 1
        ControlCase{"NoiseReduction0",
                    {{u"Noise", u"0"}},
                    [](const krx::DevelopSettings& s) { EXPECT_EQ(s.noise, 1u); }}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace exporttest
