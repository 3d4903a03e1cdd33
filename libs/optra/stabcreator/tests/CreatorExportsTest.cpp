// The creator behind the library's exports: one object, its extension view
// only for it, and handles it never gave answered as no request.
#include <gtest/gtest.h>

#include "libs/optra/dll/HLXOptraDLL.h"

namespace {

class OtherCreator final : public HLXStabParamCreatorIF, public HLXStabParamCreatorIFEx {};

TEST(CreatorExports, OneCreatorAndItsExtensionOnly) {
  HLXStabParamCreatorIF* creator = HLXOptraDLL::GetCreator();
  ASSERT_NE(creator, nullptr);
  EXPECT_EQ(HLXOptraDLL::GetCreator(), creator);
  HLXStabParamCreatorIFEx* extension = HLXOptraDLLEx::GetStabParamCreatorIFEx(creator);
  ASSERT_NE(extension, nullptr);
  EXPECT_EQ(dynamic_cast<HLXStabParamCreatorIF*>(extension), creator);
  OtherCreator other;
  EXPECT_EQ(HLXOptraDLLEx::GetStabParamCreatorIFEx(&other), nullptr);
  EXPECT_EQ(HLXOptraDLLEx::GetStabParamCreatorIFEx(nullptr), nullptr);

  HLXStabParamCreationTask* foreign = reinterpret_cast<HLXStabParamCreationTask*>(&other);
  for (HLXStabParamCreationTask* handle : {static_cast<HLXStabParamCreationTask*>(nullptr), foreign}) {
    EXPECT_EQ(creator->GetRequestMode(handle), StabParamMode_None);
    EXPECT_EQ(creator->GetRequestState(handle, nullptr), 5u);
    EXPECT_FALSE(creator->CancelRequest(handle));
    EXPECT_FALSE(creator->ReleaseRequest(handle));
    StabPerfCounter timing;
    timing.ticks = 3;
    extension->GetRequestTimings(handle, &timing, &timing, &timing);
    EXPECT_EQ(timing.ticks, 3u);
  }
  // Refusals before a clip is looked at.
  HLXStabParamCreationTask* handle = foreign;
  EXPECT_EQ(creator->RequestStabParams(nullptr, StabParamMode_1, nullptr, nullptr, &handle), 2u);
  EXPECT_EQ(handle, nullptr);
}

}  // namespace
