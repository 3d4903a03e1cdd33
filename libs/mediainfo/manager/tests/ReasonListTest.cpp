// The reason list handed to callers.
#include <gtest/gtest.h>

#include <memory>

#include "libs/mediainfo/manager/HLXUnsupportReasonList.h"

// Index 0 is already past the end of an empty list, and the null code array with count 0 must not
// be read.
TEST(ReasonList, AnEmptyListAnswersOneForAnyIndex) {
  std::unique_ptr<HLXUnsupportReasonList> list(new HLXUnsupportReasonListImpl(nullptr, 0));
  EXPECT_EQ(list->GetCount(), 0u);
  EXPECT_EQ(list->GetReason(0), 1u);
}

TEST(ReasonList, CodesInTheGivenOrderThenOne) {
  const std::uint32_t codes[] = {1, 6};
  std::unique_ptr<HLXUnsupportReasonList> list(new HLXUnsupportReasonListImpl(codes, 2));
  ASSERT_EQ(list->GetCount(), 2u);
  EXPECT_EQ(list->GetReason(0), 1u);
  // Only 6 proves that a stored code comes back, since 1 is also the out-of-range answer.
  EXPECT_EQ(list->GetReason(1), 6u);
  EXPECT_EQ(list->GetReason(2), 1u);
  EXPECT_EQ(list->GetReason(~std::size_t{0}), 1u);
}
