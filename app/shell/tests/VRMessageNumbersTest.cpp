// The message number table: one row per number and per key, and lookups.
#include "app/shell/common/VRMessageNumbers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

TEST(VRMessageNumbers, EveryNumberAndEveryKeyOccursOnce) {
  std::set<std::uint32_t> numbers;
  std::set<std::pair<std::string_view, std::string_view>> keys;
  for (const VRModelMessage& row : kVRModelMessages) {
    // The second part of what insert returns is false when the number is already in the set, so a
    // duplicate is reported at its later row.
    EXPECT_TRUE(numbers.insert(row.message).second) << row.message;
    // A key is unique only together with its model, so two models may use the same key.
    EXPECT_TRUE(keys.insert({row.model, row.key}).second) << row.model << " " << row.key;
    EXPECT_GT(row.message, kVRMsgAppBase + 1000) << row.key;
    // No model number collides with a posted application message.
    for (std::uint32_t app : {36774u, 36776u, 40798u, 40799u, 40800u, 40801u, 40802u, 40803u, 40804u, 40807u,
                              40808u, 40809u, 40811u, 40812u, 40813u, 40814u, 40815u, 40816u, 40818u, 40819u,
                              40820u, 40821u})
      EXPECT_NE(row.message, app) << row.key;
  }
}

TEST(VRMessageNumbers, LookupsByKeyAndByNumber) {
  // These lookups run while compiling, so a changed number here stops the build instead of failing
  // a test.
  static_assert(VRModelMessageNumber("CategorizeListModel", "fileSelectedIndex") == 36771);
  static_assert(VRModelMessageNumber("CategorizeListModel", "Is2DFormat") == 33774);
  static_assert(VRModelMessageNumber("SettingModel", "FormatOutput2D") == 40794);
  // The key exists, but under CategorizeListModel. Model and key must both match, and 0 means no
  // row.
  static_assert(VRModelMessageNumber("AppModel", "fileSelectedIndex") == 0);
  // The next line reads through the pointer, so a missing row has to end the test here.
  ASSERT_NE(VRFindModelMessage(38785), nullptr);
  EXPECT_EQ(VRFindModelMessage(38785)->key, "ZoomMode");
  EXPECT_EQ(VRFindModelMessage(38772), nullptr) << "a number of a block that no model declares";
  EXPECT_EQ(VRFindModelMessage(36774), nullptr) << "posted directly, not a notification";
}

}  // namespace
