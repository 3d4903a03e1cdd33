// A raw clip's development values from its side-car to what the raw SDK
// develops with on the preview road: the settings model the side-car loads
// into, the load request of the opened clip, the graph's development
// record, the developer filter's parameter blocks, and those blocks as the
// SDK stand-in reads them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/shell/program/VRProgramPlayback.h"
#include "app/shell/tests/SideCarTestSupport.h"
#include "libs/filters/CRawDevelopFilter.h"
#include "outside/krxsdk/KrxDevelop.h"

namespace {

using namespace sidecar_test;

using SideCarValues = std::vector<std::pair<std::u16string, std::u16string>>;

struct RecordingPlayback final : VRMoviePlayback {
  std::vector<VRMovieLoadRequest> requests;
  void SetVideoAgent(VideoAgent*) override {}
  void TearDownGraph() override {}
  bool PushLoadRequest(const VRMovieLoadRequest& request) override {
    requests.push_back(request);
    return true;
  }
  void WakeLoader() override {}
};

struct ControlCase {
  const char* name;
  SideCarValues sideCar;
  std::function<void(const krx::DevelopSettings&)> check;
};
void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

class RawDevelopPreviewRecord : public ::testing::TestWithParam<ControlCase> {
 protected:
  // The settings the SDK reads from the developer filter of the preview of
  // a raw clip opened with the side-car.
  krx::DevelopSettings PreviewedSettings(const SideCarValues& values) {
    Fixture f;
    RecordingPlayback playback;
    f.control->moviePlayback = &playback;
    const MediaFileInfo clip = Clip(u"C0001.KRX", kClipKindRawMovie, 1);
    f.app->categorizeListModel->setMovieList({clip});
    f.app->categorizeListModel->updateListMP4({});
    f.app->categorizeListModel->setFileSelectedIndex(0);
    CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
    for (const auto& [key, value] : values) sideCar->SetValue(value, CUStringWin::CreateWithText(key));
    EXPECT_TRUE(sideCar->WriteFile(f.SideCar("C0001.KRX"), kSideCarVideoMode) == kSideCarSuccess);
    f.control->LoadSideCarIntoModels(f.SideCar("C0001.KRX"));
    f.control->handleSelectNewVideoFile(clip, false);
    if (playback.requests.size() != 1 || !playback.requests.back().raw) {
      ADD_FAILURE() << "no raw load request";
      return {};
    }
    const VRDSLoadRequest graph = VRMakeDSLoadRequest(playback.requests.back());

    hlx::com::HRESULT hr = hlx::com::E_FAIL;
    hlx::com::CUnknown* made = tvrflts::CRawDevFilter::CreateInstance(nullptr, &hr);
    EXPECT_EQ(hr, hlx::com::S_OK);
    if (made == nullptr) return {};
    made->NonDelegatingAddRef();
    auto* filter = static_cast<tvrflts::CRawDevFilter*>(static_cast<hlx::dshow::CBaseFilter*>(made));
    filter->SetDevelopSettings(&graph.developSetting);
    const tvrflts::RawDevelopParamBlock& p = filter->Params();
    const krx::DevelopSettings settings = krx::ReadSettings(p.image.words.data(), p.output.words.data());
    made->NonDelegatingRelease();
    return settings;
  }
};

TEST_P(RawDevelopPreviewRecord, SideCarValueReachesTheSdk) {
  GetParam().check(PreviewedSettings(GetParam().sideCar));
}

constexpr std::uint32_t kRecordedIso = 800;

INSTANTIATE_TEST_SUITE_P(
    Controls, RawDevelopPreviewRecord,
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
