// The export size check tells the user only when asked: the disk-space
// message names the export folder's drive with its free and needed space.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/services/VRExportSizeCheck.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/VRMessageDialog.h"
#include "platform/fs/Drives.h"
#include "platform/fs/tests/TempFolder.h"
#include "platform/text/Text.h"

namespace {

class RecordingPresenter final : public VRMessagePresenter {
 public:
  std::vector<std::u16string> shown;
  int Present(VRMessageDialog& d) override {
    shown.push_back(d.MessageText().toStdU16String());
    return 1;
  }
};

VRExportQueue DpxQueue(const std::string& folder, std::int64_t frames) {
  VRExportQueueItem item;
  item.param = VRExportParam::Create();
  item.param->formatCode = kExportDPXAlt;
  item.param->outputWidth = 8192;
  item.param->outputHeight = 4096;
  item.param->endFrame = frames - 1;
  item.param->outputFolder = CUStringWin::CreateWithText(hlx::text::Utf8ToUtf16(folder));
  return {item};
}

// The real drives with a free space that shrinks at every reading.
class MovingFreeSpace final : public VRDiskQueries {
 public:
  double FreeGigabytes(std::u16string_view) override {
    given.push_back(1000.0 - 10.0 * static_cast<double>(given.size()));
    return given.back();
  }
  std::vector<double> given;
};

TEST(CalculateExportSizeTotal, WarnsOnlyWhenAskedAndOnlyWhenItDoesNotFit) {
  GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
  auto presenter = std::make_shared<RecordingPresenter>();
  SetMessagePresenter(presenter);
  hlx::fs::test_support::TempFolder temp;

  EXPECT_TRUE(HalvistaCommon::CalculateExportSizeTotal(DpxQueue(temp.path(), 1), true));
  EXPECT_TRUE(presenter->shown.empty());

  // 10^7 frames of 8192 x 4096 at 6 bytes a pixel: two petabytes.
  const VRExportQueue huge = DpxQueue(temp.path(), 10'000'000);
  EXPECT_FALSE(HalvistaCommon::CalculateExportSizeTotal(huge, false));
  EXPECT_TRUE(presenter->shown.empty());
  // The message names the drive with the free space of the one reading
  // its verdict came from, however the disk's free space moves meanwhile.
  MovingFreeSpace queries;
  EXPECT_FALSE(HalvistaCommon::CalculateExportSizeTotal(huge, true, queries));
  ASSERT_EQ(presenter->shown.size(), 1u);
  ASSERT_FALSE(queries.given.empty());
  const auto drive = hlx::fs::DriveOfPath(temp.path());
  ASSERT_TRUE(drive);
  const std::u16string root = hlx::text::Utf8ToUtf16(drive->root);
  MovingFreeSpace again;
  const VRExportSizeVerdict verdict = EvaluateExportSize(huge, again);
  EXPECT_EQ(verdict.drive, root);
  EXPECT_EQ(presenter->shown[0], DiskSpaceMessageText(root, queries.given.front(), verdict.neededGigabytes));
  SetMessagePresenter(nullptr);
}

}  // namespace
