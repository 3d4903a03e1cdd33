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
#include "tests/support/krx/DevelopControlCases.h"

namespace exporttest {
namespace {

using hlx::testkrx::DevelopControlCase;

class RawDevelopRecord : public ::testing::TestWithParam<DevelopControlCase> {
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
  GetParam().check(ExportedSettings(SideCarValues(GetParam().sideCar.begin(), GetParam().sideCar.end())));
}

// The export road also reaches the top of the custom ISO range.
INSTANTIATE_TEST_SUITE_P(
    Controls, RawDevelopRecord,
    ::testing::ValuesIn(hlx::testkrx::DevelopControlCases(
        {{"IsoCustom102400",
          {{u"ISOSetting", u"Custom"}, {u"ISOSpeed", u"102400"}},
          [](const krx::DevelopSettings& s) {
            EXPECT_FLOAT_EQ(krx::ExposureGain(s, hlx::testkrx::kDevelopRecordedIso), 128.0f);
          }}})),
    hlx::testkrx::DevelopControlCaseName);

}  // namespace
}  // namespace exporttest
