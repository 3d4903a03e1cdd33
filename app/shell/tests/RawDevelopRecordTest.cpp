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
#include "tests/support/krx/DevelopControlCases.h"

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

using hlx::testkrx::DevelopControlCase;

class RawDevelopPreviewRecord : public ::testing::TestWithParam<DevelopControlCase> {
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

INSTANTIATE_TEST_SUITE_P(Controls, RawDevelopPreviewRecord, ::testing::ValuesIn(hlx::testkrx::DevelopControlCases()),
                         hlx::testkrx::DevelopControlCaseName);

}  // namespace
