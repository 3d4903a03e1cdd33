// The message table and the result codes, without showing anything.
#include "app/ui/VRMessageTable.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace {

TEST(VRMessageTable, HoldsEveryNumberWithItsTextButtonsAndIcon) {
  // number: {text id, button set, icon kind}
  const std::map<int, std::tuple<int, int, int>> expected = {
      {0, {9052, 0, 1}},  {2, {9055, 0, 2}},  {3, {9056, 0, 1}},  {4, {9057, 0, 2}},  {5, {9058, 0, 2}},
      {6, {9053, 0, 2}},  {7, {9059, 0, 1}},  {8, {9060, 0, 1}},  {9, {9061, 0, 2}},  {10, {9062, 0, 2}},
      {11, {9063, 0, 2}}, {12, {9064, 0, 2}}, {13, {9065, 0, 2}}, {14, {9087, 0, 2}}, {15, {9066, 0, 1}},
      {16, {9067, 0, 2}}, {17, {9068, 0, 2}}, {18, {9069, 0, 2}}, {19, {9070, 0, 2}}, {20, {9071, 0, 2}},
      {21, {9072, 0, 0}}, {22, {9073, 0, 1}}, {23, {9074, 0, 1}}, {24, {9075, 0, 1}}, {26, {9076, 0, 1}},
      {27, {9077, 0, 1}}, {28, {9078, 0, 1}}, {29, {9079, 0, 1}}, {30, {9080, 0, 1}}, {31, {9091, 0, 1}},
      {32, {9092, 0, 1}}, {33, {9093, 0, 1}}, {34, {9094, 2, 1}}, {36, {9096, 2, 1}}, {39, {9099, 0, 1}},
      {40, {9100, 0, 1}}, {41, {9101, 0, 1}}, {42, {9727, 0, 2}}, {44, {9627, 0, 2}}, {45, {9637, 0, 2}},
      {46, {9721, 2, 2}}, {47, {9722, 2, 2}}, {48, {9723, 2, 2}}, {49, {9724, 0, 2}}, {50, {9725, 0, 0}},
      {51, {9750, 0, 2}}, {52, {9970, 0, 2}}, {53, {9969, 0, 2}}, {55, {9740, 2, 2}},
  };
  for (int number = -5; number <= 300; ++number) {
    const MessageTableEntry* entry = FindMessageEntry(number);
    const auto it = expected.find(number);
    if (it == expected.end()) {
      EXPECT_EQ(entry, nullptr) << number;
      continue;
    }
    ASSERT_NE(entry, nullptr) << number;
    EXPECT_EQ(entry->number, number);
    EXPECT_EQ(std::make_tuple(entry->textId, entry->buttonSet, entry->iconKind), it->second) << number;
  }
}

TEST(VRMessageTable, EndsWithTheRecordOf54AndNothingStandsBehindIt) {
  const MessageTableEntry* last = MessageTableEnd() - 1;
  EXPECT_EQ(last->number, kVRMessageTableEnd);
  EXPECT_EQ(last->textId, 9047);
  EXPECT_EQ(FindMessageEntry(54), nullptr);
  for (const MessageTableEntry* e = MessageTableBegin(); e != last; ++e)
    EXPECT_NE(e->number, kVRMessageTableEnd) << "an early end record hides the entries behind it";
}

TEST(VRMessageTable, ResultCodesPerButtonSet) {
  struct Case {
    int buttonSet;
    int first;   // dialog result 1
    int second;  // dialog result 2
  };
  const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 1, 1}, {-1, 1, 1}, {99, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(MessageResultCode(c.buttonSet, 1), c.first) << c.buttonSet;
    EXPECT_EQ(MessageResultCode(c.buttonSet, 2), c.second) << c.buttonSet;
    for (int other : {0, -1, 3, 1000}) EXPECT_EQ(MessageResultCode(c.buttonSet, other), 1) << c.buttonSet;
  }
}

}  // namespace
