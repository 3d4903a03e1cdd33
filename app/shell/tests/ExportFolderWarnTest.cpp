// A refused export folder tells the user with message 15; an accepted one
// shows nothing.
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/VRMessageDialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fs/tests/TempFolder.h"
#include "platform/text/Text.h"

namespace {

// Takes the place of a real message box: Present copies what the dialog would show and returns at
// once, so the test needs no window and can compare the messages afterwards.
class RecordingPresenter final : public VRMessagePresenter {
 public:
  struct Shown {
    std::u16string text;
    int buttonSet;
    int iconKind;
  };
  std::vector<Shown> shown;
  int Present(VRMessageDialog& d) override {
    shown.push_back({d.MessageText().toStdU16String(), d.ButtonSet(), d.IconKind()});
    return 1;
  }
};

TEST(CheckExportFolderAndWarn, ShowsMessage15OnlyForARefusedFolder) {
  GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
  auto presenter = std::make_shared<RecordingPresenter>();
  SetMessagePresenter(presenter);
  hlx::fs::test_support::TempFolder temp;

  EXPECT_TRUE(HalvistaCommon::CheckExportFolderAndWarn(hlx::text::Utf8ToUtf16(temp.path())));
  EXPECT_TRUE(presenter->shown.empty());

  EXPECT_FALSE(HalvistaCommon::CheckExportFolderAndWarn(u"/usr/share"));
  EXPECT_FALSE(HalvistaCommon::CheckExportFolderAndWarn(u""));
  // Each refused folder gives its own message. The test stops on another count because shown[0] is
  // read below.
  ASSERT_EQ(presenter->shown.size(), 2u);
  const MessageTableEntry* entry = FindMessageEntry(kExportFolderRefusedMessage);
  ASSERT_NE(entry, nullptr);
  const std::u16string expected = LoadResString(static_cast<std::uint32_t>(entry->textId));
  // Without this check a text that failed to load could match an equally empty message and the
  // comparison would prove nothing.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(presenter->shown[0].text, expected);
  EXPECT_EQ(presenter->shown[0].buttonSet, entry->buttonSet);
  EXPECT_EQ(presenter->shown[0].iconKind, entry->iconKind);
  // Takes the recorder out again so that it does not stay set for tests that run later.
  SetMessagePresenter(nullptr);
}

}  // namespace
