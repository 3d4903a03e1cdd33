// The kit's records reach the main window as owned payloads.
#include "app/ui/VRMainWindowPosterAdapter.h"
#include "app/shell/tests/RecordingPoster.h"

#include <gtest/gtest.h>

namespace {

// Counts destructions through a pointer to the test's counter. The count also rises when the
// record is deleted through its base, since the destructor is an override.
struct CountedRecord : VRRawImageInfoRecord {
  explicit CountedRecord(int* freed) : freed(freed) {}
  ~CountedRecord() override { ++*freed; }
  int* freed;
};

TEST(VRMainWindowPosterAdapter, PostsToTheMainWindowAndFreesWhatIsNotDelivered) {
  auto poster = std::make_shared<RecordingPoster>();
  int freed = 0;
  VRMainWindowPosterAdapter toWindow(poster, 42);
  toWindow.Post(kVRMsgRawImageInfo, std::make_unique<CountedRecord>(&freed));
  // A null record is still posted, as a message without a payload.
  toWindow.Post(kVRMsgContinueExportVideo, nullptr);
  const std::vector<RecordedPost> expected = {{42, 40814, 0, 0}, {42, 40802, 0, 0}};
  EXPECT_EQ(poster->Posts(), expected);
  EXPECT_EQ(freed, 0) << "the delivered record belongs to the message";
  poster->Clear();
  // Clearing the poster drops the message and the record it owned.
  EXPECT_EQ(freed, 1);

  VRMainWindowPosterAdapter noWindow(poster, hlx::ui::kNoWindow);
  noWindow.Post(kVRMsgRawImageInfo, std::make_unique<CountedRecord>(&freed));
  // Without a window, or below without a poster, the record is destroyed before Post returns.
  EXPECT_EQ(freed, 2);
  VRMainWindowPosterAdapter noPoster(nullptr, 42);
  noPoster.Post(kVRMsgRawImageInfo, std::make_unique<CountedRecord>(&freed));
  EXPECT_EQ(freed, 3);
}

}  // namespace
